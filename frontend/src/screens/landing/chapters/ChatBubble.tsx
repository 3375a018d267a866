import { useEffect } from "react";
import { useTypedText } from "./useTypedText";

/** One chat line; the assistant's are typed out, paragraph after paragraph, and report when done. */
export function ChatBubble({ role, text, onTyped }: { role: "user" | "pelloch"; text: string; onTyped?: () => void }) {
  const typed = useTypedText(role === "pelloch" ? text : "");
  const shown = role === "pelloch" ? typed.shown : text;
  useEffect(() => {
    if (role === "pelloch" && typed.done) onTyped?.();
  }, [role, typed.done, onTyped]);
  return (
    <div
      data-role={role}
      className={
        role === "user"
          ? "self-end rounded-2xl bg-(--color-button-primary-bg) px-3 py-2 text-(--color-button-primary-text)"
          : "self-start whitespace-pre-wrap"
      }
    >
      {shown.split(/\n\s*\n/).map((paragraph, i) => (
        <p key={i} className="type-body-md mb-2 last:mb-0">
          {paragraph}
        </p>
      ))}
    </div>
  );
}
