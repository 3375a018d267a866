// The programme's first cohort, as the operator wrote it.
export interface Alumnus {
  id: string;
  name: string;
  field: string;
  setOut: string;
  made: string;
  story: string;
}

export const ALUMNI: readonly Alumnus[] = [
  {
    id: "maya",
    name: "Maya Okafor",
    field: "Biology",
    setOut: "Learn enough electronics to log her balcony garden.",
    made: "A solar-powered soil sensor that texts her when the basil is thirsty.",
    story:
      "Maya had never held a soldering iron. Pelloch split the fortnight into three small builds, and by the last Friday her sensor had sent its first message from the balcony.",
  },
  {
    id: "jonah",
    name: "Jonah Reyes",
    field: "History",
    setOut: "Turn his grandfather's letters into something the family could explore.",
    made: "A searchable archive with a map of every town the letters mention.",
    story:
      "Jonah came in with a shoebox of scans. He left with an archive his cousins still add to, and a first taste of databases he is now studying properly.",
  },
  {
    id: "lin",
    name: "Lin Zhou",
    field: "Mechanical engineering",
    setOut: "Compose one piece of music from start to finish.",
    made: "A three-minute piano piece, performed at the cohort's closing night.",
    story:
      "Lin practised theory on the bus and wrote on Wednesday evenings. The cohort heard every draft; the last one got a standing ovation.",
  },
];
