import { usePageChrome } from "../../lib/public-pages";
import { CareerApplicationForm } from "./components/CareerApplicationForm";
import { PublicNav } from "./components/PublicNav";
import "./public-pages.css";

const ROLES: { name: string; text: string }[] = [
  { name: "Social Media", text: "Tell the story of people learning in public, one post at a time." },
  { name: "Growth Engineer", text: "Build the experiments that bring the curious to Orrivale." },
  { name: "Machine Learning", text: "Make Pelloch a better guide: evaluation, retrieval and voice." },
  { name: "Design", text: "Shape calm, bookish screens that make learning feel like reading." },
  { name: "Full-stack Engineer", text: "Ship features end to end, from the service to the desktop." },
];

export default function CareersPage() {
  usePageChrome({ title: "Careers | Orrivale", bodyClass: "marketing-careers", rootClass: "page-scroll" });
  return (
    <main data-component="CareersPage" className="pub-page">
      <div className="pub-column">
        <PublicNav />
        <p className="pub-eyebrow">Careers</p>
        <h1 className="pub-heading">Build the way people learn.</h1>
        <section className="pub-section" aria-labelledby="careers-1">
          <h2 id="careers-1" className="type-heading-md">
            01 · Who we are
          </h2>
          <p>Orrivale is a small team making a social network that makes you want to learn.</p>
        </section>
        <section className="pub-section" aria-labelledby="careers-2">
          <h2 id="careers-2" className="type-heading-md">
            02 · Co-op roles
          </h2>
          <ul className="pub-section">
            {ROLES.map((r) => (
              <li key={r.name}>
                <h3 className="type-heading-sm">{r.name}</h3>
                <p className="pub-muted">{r.text}</p>
              </li>
            ))}
          </ul>
        </section>
        <section className="pub-section" aria-labelledby="careers-3">
          <h2 id="careers-3" className="type-heading-md">
            03 · Student ambassadors
          </h2>
          <p>
            Host a Brevanto group at your university.{" "}
            <a className="pub-link" href="/student-ambassadors">
              Lead a Brevanto group
            </a>
          </p>
        </section>
        <section className="pub-section" aria-labelledby="careers-4">
          <h2 id="careers-4" className="type-heading-md">
            04 · What you bring, what you get
          </h2>
          <p>Bring curiosity and finished work; get real ownership, mentorship and a team that ships weekly.</p>
        </section>
        <section className="pub-section" aria-labelledby="careers-5">
          <h2 id="careers-5" className="type-heading-md">
            05 · Apply
          </h2>
          <CareerApplicationForm />
        </section>
      </div>
    </main>
  );
}
