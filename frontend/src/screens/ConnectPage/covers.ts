// The connect page's 26 decorative covers: a title, a subject and a drawn motif each.
export type Motif =
  | "molecule"
  | "bell"
  | "circuit"
  | "staff"
  | "globe"
  | "truss"
  | "rays"
  | "target"
  | "leaf"
  | "flow"
  | "halftone"
  | "mountains";

export interface ConnectCover {
  title: string;
  subject: string;
  motif: Motif;
  hue: number;
}

const MOTIFS: Motif[] = [
  "molecule",
  "bell",
  "circuit",
  "staff",
  "globe",
  "truss",
  "rays",
  "target",
  "leaf",
  "flow",
  "halftone",
  "mountains",
];

const TITLES: [string, string][] = [
  ["Bonds", "Chemistry"],
  ["The Normal Curve", "Statistics"],
  ["Small Signals", "Electronics"],
  ["Five Lines", "Music"],
  ["Every Border", "Geography"],
  ["Load Paths", "Engineering"],
  ["First Light", "Physics"],
  ["Aim", "Archery"],
  ["Understory", "Botany"],
  ["Currents", "Fluids"],
  ["Dots and Gray", "Printmaking"],
  ["Above the Line", "Climbing"],
  ["Valence", "Chemistry"],
  ["Variance", "Statistics"],
  ["Logic Gates", "Computing"],
  ["Counterpoint", "Music"],
  ["Meridians", "Navigation"],
  ["Spans", "Architecture"],
  ["Spectra", "Astronomy"],
  ["Focus", "Photography"],
  ["Canopy", "Ecology"],
  ["Laminar", "Aeronautics"],
  ["Screens", "Design"],
  ["Switchbacks", "Hiking"],
  ["The Kiln", "Ceramics"],
  ["Rootstock", "Gardening"],
];

export const CONNECT_COVERS: readonly ConnectCover[] = TITLES.map(([title, subject], i) => ({
  title,
  subject,
  motif: MOTIFS[i % MOTIFS.length]!,
  hue: (i * 137) % 360,
}));
