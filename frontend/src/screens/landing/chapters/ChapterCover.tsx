/** The book cover beside the identity form, titled with the name typed so far. */
export function ChapterCover({ name }: { name: string }) {
  return (
    <div
      data-component="ChapterCover"
      aria-hidden
      className="flex aspect-[1/1.26] w-56 shrink-0 flex-col justify-between rounded-md bg-(--color-book-paper) p-5 text-(--color-text-primary) shadow-md max-md:hidden"
    >
      <p className="type-label-eyebrow">Everything and Anything for</p>
      <p className="type-heading-md">{name.trim() || "Your Name Here"}</p>
      <div>
        <p className="type-body-sm">A First Edition</p>
        <p className="type-body-xs text-(--color-text-secondary)">Orrivale Library · No. 1</p>
      </div>
    </div>
  );
}
