import type { ReactNode } from "react";
import type { CardTexts } from "../../lib/posters";

const CREST_PATHS: Record<string, string> = {
  burst:
    "M50 2 L58 20 L77 10 L76 31 L97 33 L84 50 L97 67 L76 69 L77 90 L58 80 L50 98 L42 80 L23 90 L24 69 L3 67 L16 50 L3 33 L24 31 L23 10 L42 20 Z",
  sheriff: "M50 4 L62 36 L96 38 L69 58 L79 92 L50 72 L21 92 L31 58 L4 38 L38 36 Z",
  seal: "M50 4 A46 46 0 1 1 49.9 4 Z",
  quatrefoil: "M50 8 A21 21 0 0 1 71 29 A21 21 0 0 1 71 71 A21 21 0 0 1 29 71 A21 21 0 0 1 29 29 A21 21 0 0 1 50 8 Z",
};

function Crest({ shape, initials, accent, text }: { shape: string; initials: string; accent: string; text: string }) {
  return (
    <svg viewBox="0 0 100 100" width={72} height={72} aria-hidden data-part="crest" data-crest={shape}>
      <path d={CREST_PATHS[shape] ?? CREST_PATHS.burst} fill={accent} />
      <text x="50" y="58" textAnchor="middle" fontSize="28" fontWeight="700" fill={text}>
        {initials}
      </text>
    </svg>
  );
}

/**
 * The invite card a poster opens into, in the poster's colours: crest, name, who invited, the
 * count and faces, the description, and the ways in. Parts the card hides are left out.
 */
export function PosterJoinCard({
  texts,
  iconUrl,
  onJoin,
  onSignIn,
  onClose,
  children,
}: {
  texts: CardTexts;
  iconUrl: string | null;
  onJoin: () => void;
  onSignIn: () => void;
  onClose: () => void;
  children?: ReactNode;
}) {
  const shown = (part: Parameters<CardTexts["hidden"]["has"]>[0]) => !texts.hidden.has(part);
  return (
    <section
      data-component="PosterJoinCard"
      role="dialog"
      aria-label={`Invite to ${texts.name}`}
      className="relative flex w-[400px] max-w-full flex-col items-center gap-3 rounded-2xl p-6 text-center shadow-2xl"
      style={{ background: texts.background, color: texts.text }}
    >
      <button
        type="button"
        aria-label="Close the invite"
        onClick={onClose}
        className="absolute top-3 right-3 rounded-full px-2 py-1 text-lg leading-none focus-visible:outline-2"
        style={{ color: texts.text }}
      >
        ×
      </button>
      {shown("crest") && (
        <Crest shape={texts.crest} initials={texts.initials} accent={texts.accent} text={texts.background} />
      )}
      {shown("icon") && iconUrl && <img src={iconUrl} alt="" width={56} height={56} className="rounded-xl" />}
      {shown("invite") && <p className="type-label-md opacity-85">{texts.invite}</p>}
      {shown("name") && <h2 className="type-heading-md">{texts.name}</h2>}
      <p className="type-body-sm opacity-80">{texts.line}</p>
      {(shown("count") || shown("faces")) && (
        <div className="flex items-center gap-2">
          {shown("faces") && (
            <span className="flex -space-x-2" data-part="faces">
              {texts.faces.map((src, i) => (
                <img
                  key={i}
                  src={src}
                  alt=""
                  width={28}
                  height={28}
                  className="size-7 rounded-full border-2 object-cover"
                  style={{ borderColor: texts.background }}
                />
              ))}
            </span>
          )}
          {shown("count") && <span className="type-body-sm">{texts.count}</span>}
        </div>
      )}
      {shown("description") && texts.description && <p className="type-body-md">{texts.description}</p>}
      {children ?? (
        <div className="flex w-full flex-col gap-2">
          <button
            type="button"
            onClick={onJoin}
            className="type-button-md w-full rounded-full px-4 py-2.5 focus-visible:outline-2"
            style={{ background: texts.accent, color: texts.accentText }}
          >
            {texts.button}
          </button>
          <button type="button" onClick={onSignIn} className="type-button-sm underline focus-visible:outline-2">
            Sign in
          </button>
        </div>
      )}
    </section>
  );
}
