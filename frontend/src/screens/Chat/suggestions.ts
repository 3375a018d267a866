/** The chips of an empty chat: what the user can ask, put into the composer when chosen. */

export interface Suggestion {
  id: string;
  label: string;
  hint?: string;
  description?: string;
  prompt?: string;
  icon?: string;
  tone?: string;
}

export const DEFAULT_SUGGESTIONS: readonly Suggestion[] = [
  {
    id: "youtube-video",
    hint: "Learn from YouTube",
    label: "Can you teach me from this YouTube video?",
    description: "Here's a 40-minute video. Pull out the main argument, challenge it, and show me what I missed.",
    prompt:
      "Here's a 40-minute YouTube video. Can you pull out the main argument, challenge it, and teach me what I missed?",
    icon: "youtube-logo",
    tone: "youtube",
  },
  {
    id: "build-robot",
    hint: "Build a robot",
    label: "I wanna build a teleoperated robot",
    description: "Turn this into a pursuit and help me figure out something useful I can do tonight.",
    prompt:
      "I wanna build a teleoperated robot. Turn this into a pursuit and help me figure out something useful I can do tonight.",
    icon: "hammer",
    tone: "build",
  },
  {
    id: "bookmarks-podcast",
    hint: "Make me a podcast",
    label: "Can you make me a podcast from my X bookmarks?",
    description: "Use the stuff I bookmarked over the past week and make me a 15-minute episode.",
    prompt: "Can you make me a 15-minute podcast about the stuff I bookmarked on X over the past week?",
    icon: "waveform",
    tone: "audio",
  },
  {
    id: "work-next",
    hint: "What should I do next?",
    label: "What should I work on next?",
    description: "Given what I've been learning and avoiding, what's the best use of my next 45 minutes?",
    prompt:
      "Given what I've been learning and avoiding, what should I work on next? What's the best use of my next 45 minutes?",
    icon: "user-circle",
    tone: "growth",
  },
  {
    id: "research-paper",
    hint: "Understand a paper",
    label: "I wanna learn about this paper",
    description: "Here's the PDF. Can you walk me through the figures and tell me what I need to learn first?",
    prompt:
      "I wanna learn about this paper. Here's the PDF. Can you walk me through the figures, explain the claims, and tell me what I need to learn first?",
    icon: "file-text",
    tone: "science",
  },
  {
    id: "current-research",
    hint: "Robotics this week",
    label: "What's actually changed in robotics this week?",
    description: "Look it up and tell me what matters for the project I'm working on. I don't need the whole feed.",
    prompt:
      "What's actually changed in robotics over the past week? Look it up and tell me what matters for the project I'm working on. I don't need the whole feed.",
    icon: "globe",
    tone: "research",
  },
  {
    id: "analyze-file",
    hint: "Explore my data",
    label: "Can you make sense of this spreadsheet?",
    description: "Find the pattern in my data, then make me something interactive so I can play with it.",
    prompt:
      "Can you make sense of this spreadsheet? Find the important pattern in my data, then make me something interactive so I can play with it.",
    icon: "graph",
    tone: "analysis",
  },
  {
    id: "learning-path",
    hint: "Learn graph theory",
    label: "I wanna get into graph theory",
    description: "Can you make me a two-week path that fits my evenings and gets me ready for GNN papers?",
    prompt:
      "I wanna get into graph theory. Can you make me a two-week learning path that fits my evenings and gets me ready to read GNN papers?",
    icon: "map-trifold",
    tone: "path",
  },
  {
    id: "learning-connection",
    hint: "Find my people",
    label: "Can you connect me with someone working on robotics and plants?",
    description: "Give them enough context about what I'm building so we can have a useful conversation.",
    prompt:
      "Can you connect me with someone who's working on both robotics and plants, and give them enough context about what I'm doing to help?",
    icon: "users-three",
    tone: "community",
  },
  {
    id: "voice-call",
    hint: "Talk it through",
    label: "Can we have a call about the Riemann hypothesis?",
    description: "Talk it through with me until I can explain the core idea back in my own words.",
    prompt:
      "Can we have a call and chat about the Riemann hypothesis until I can explain the core idea back in my own words?",
    icon: "phone-call",
    tone: "voice",
  },
];

/** The chips of mail mode, in order. */
export const MAIL_SUGGESTIONS: readonly Suggestion[] = [
  {
    id: "email-catch-up",
    hint: "Catch me up",
    label: "What needs my attention?",
    description: "Find the replies that matter and help me decide what to do next.",
    prompt: "Check my Orrivale email for recent replies. What needs my attention?",
    icon: "envelope-simple",
    tone: "community",
  },
  {
    id: "email-drafts",
    hint: "Review my drafts",
    label: "Let's look at my drafts",
    description: "Pick up an email I haven't sent yet.",
    prompt: "Show me my unsent email drafts so we can work on them together.",
    icon: "file-text",
    tone: "growth",
  },
  {
    id: "email-availability",
    hint: "Find a time",
    label: "Does anyone want to meet?",
    description: "Compare meeting requests with my calendar.",
    prompt: "Look for recent meeting requests in my Orrivale email and check my calendar for times that work.",
    icon: "users-three",
    tone: "community",
  },
];

/** The four float patterns the chips take in turn: duration (s), delay (s), distance (px). */
export const CHIP_FLOATS = [
  [8.2, -1.1, -2],
  [9.4, -5.8, -1.5],
  [7.8, -3.4, -2],
  [9.8, -7.2, -1.5],
] as const;

/** A chip's affordance id: its id (else label) lower-cased, cut to 24, other runs as "-", no dashes at the ends. */
export function suggestionAffordanceId(s: Suggestion): string {
  return (s.id || s.label)
    .toLowerCase()
    .slice(0, 24)
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
}
