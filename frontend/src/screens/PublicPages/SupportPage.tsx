import { CONTACT_ADDRESS, usePageChrome } from "../../lib/public-pages";
import { PublicNav } from "./components/PublicNav";
import "./public-pages.css";

export default function SupportPage() {
  usePageChrome({ title: "Support | Orrivale", bodyClass: "marketing-support" });
  return (
    <main data-component="SupportPage" className="pub-page">
      <div className="pub-column">
        <PublicNav />
        <p className="pub-eyebrow">Support</p>
        <h1 className="pub-heading">
          Reach <em>out</em>.
        </h1>
        <p>For support questions or any other inquiry, we are one email away.</p>
        <a className="pub-link" href={`mailto:${CONTACT_ADDRESS}?subject=Support`}>
          {CONTACT_ADDRESS}
        </a>
      </div>
    </main>
  );
}
