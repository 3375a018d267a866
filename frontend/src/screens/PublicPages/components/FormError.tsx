/** A form's failure line, announced when it appears; nothing without one. */
export function FormError({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p role="alert" className="pub-error">
      {text}
    </p>
  );
}
