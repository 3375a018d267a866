// The landing's imaginary library, in a fixed order; the first six form the intro's pile.

export interface LandingBook {
  title: string;
  subject: string;
  author: string;
}

export const LANDING_BOOKS: LandingBook[] = [
  { title: "The Patient Chemist", subject: "SCIENCE  /  CHEMISTRY", author: "Ida Marlowe" },
  { title: "Bridges That Sing", subject: "ENGINEERING  /  STRUCTURES", author: "Tomas Verhoef" },
  { title: "Small Machines That Learn", subject: "TECHNOLOGY  /  MACHINE LEARNING", author: "Noor Haddad" },
  { title: "Walking the Old Roads", subject: "CRAFT  /  TRAVEL", author: "Elspeth Rowe" },
  { title: "A Grammar of Light", subject: "ARTS  /  PHOTOGRAPHY", author: "Camille Aubry" },
  { title: "The Honest Ledger", subject: "BUSINESS  /  FINANCE", author: "Ravi Menon" },
  { title: "Rivers Beneath the Ice", subject: "SCIENCE  /  CLIMATE", author: "Sigrid Holm" },
  { title: "Letters to a Young Stoic", subject: "HUMANITIES  /  PHILOSOPHY", author: "Marcus Vale" },
  { title: "The Quiet Kitchen Garden", subject: "CRAFT  /  GARDENING", author: "June Okafor" },
  { title: "Circuits for Curious Hands", subject: "ENGINEERING  /  ELECTRONICS", author: "Lena Brandt" },
  { title: "Jazz at the Edge of Time", subject: "ARTS  /  MUSIC", author: "Otis Greene" },
  { title: "Maps of Forgotten Cities", subject: "HUMANITIES  /  HISTORY", author: "Anaïs Lemaire" },
  { title: "The Startup Almanac", subject: "BUSINESS  /  STARTUPS", author: "Priya Raman" },
  { title: "Reading the Night Sky", subject: "SCIENCE  /  ASTRONOMY", author: "Hugo Castell" },
  { title: "Notes on Clean Code", subject: "TECHNOLOGY  /  SOFTWARE", author: "Dana Whitlock" },
  { title: "Wood, Grain and Patience", subject: "CRAFT  /  WOODWORKING", author: "Arne Lindqvist" },
  { title: "Speaking Spanish Slowly", subject: "HUMANITIES  /  LANGUAGE", author: "Lucía Ortega" },
  { title: "Designing Play", subject: "ARTS  /  GAME DESIGN", author: "Kenji Mori" },
  { title: "The Mind in Motion", subject: "SCIENCE  /  NEUROSCIENCE", author: "Amara Cole" },
  { title: "Rockets for Beginners", subject: "ENGINEERING  /  AEROSPACE", author: "Yuri Petrov" },
  { title: "Fermentation Field Notes", subject: "CRAFT  /  COOKING", author: "Maren Dahl" },
  { title: "The Art of Negotiation", subject: "BUSINESS  /  LEADERSHIP", author: "Samuel Adeyemi" },
  { title: "Data in Everyday Life", subject: "TECHNOLOGY  /  DATA", author: "Hana Kim" },
  { title: "Brushstrokes and Silence", subject: "ARTS  /  PAINTING", author: "Iris Novak" },
  { title: "The Ethics of Tomorrow", subject: "HUMANITIES  /  ETHICS", author: "Nikolai Roth" },
  { title: "Birds of the Northern Shore", subject: "SCIENCE  /  ORNITHOLOGY", author: "Fiona Baird" },
];

/** The topic of a subject line: its last segment after "/", trimmed, first letter upper-case, rest lower. */
export function topicOf(subject: string): string {
  const last = (subject.split("/").pop() ?? "").trim().toLowerCase();
  return last.charAt(0).toUpperCase() + last.slice(1);
}
