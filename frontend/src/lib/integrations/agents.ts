/** The coding agents whose projects the desktop collector can copy, in the order the screen lists them. */
export interface CodingAgentInfo {
  id: string;
  label: string;
  benefit: string;
}

export const CODING_AGENTS: readonly CodingAgentInfo[] = [
  {
    id: "claude_code",
    label: "Claude Code",
    benefit: "Turn the work you do with Claude into learning shaped by your intent.",
  },
  { id: "codex", label: "Codex", benefit: "Use your Codex sessions as evidence for what you want to understand." },
  { id: "opencode", label: "OpenCode", benefit: "Carry useful context from OpenCode into your learning with Pelloch." },
  { id: "oh_my_pi", label: "Oh My Pi", benefit: "Choose which projects can inform your learning, session by session." },
  { id: "pi", label: "Pi", benefit: "Connect project work without turning every delegated task into homework." },
];

export const AGENT_LABELS: ReadonlyMap<string, string> = new Map(CODING_AGENTS.map((a) => [a.id, a.label]));
