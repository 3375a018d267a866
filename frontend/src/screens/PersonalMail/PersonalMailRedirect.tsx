import { Navigate, useSearchParams } from "react-router-dom";

/** "/chat/email" stands for a new chat with the mail view, keeping the draft or thread it names. */
function PersonalMailRedirect() {
  const [params] = useSearchParams();
  const next = new URLSearchParams({ new: "1", mail: "1" });
  for (const key of ["draft", "thread"]) {
    const value = params.get(key);
    if (value !== null) next.set(key, value);
  }
  return <Navigate to={`/chat?${next.toString()}`} replace />;
}

export default PersonalMailRedirect;
