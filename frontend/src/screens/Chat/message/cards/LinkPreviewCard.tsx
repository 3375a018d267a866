import { useEffect, useState } from "react";
import { loadLinkPreview, previewShows, useLinkPreviews } from "../../../../lib/communities/link-previews";
import type { LinkPreview } from "../../../../lib/communities/records";
import { serviceUrl } from "../../../../lib/core/links";
import { CustomLink } from "../../../../ui/CustomLink";

/**
 * The preview of a link in a message: site name, title, description and picture, all from the
 * service as text (the picture loads without a referrer and hides when it fails). `own` is the
 * preview the message carried; without it the address's preview is read once.
 */
export function LinkPreviewCard({ url, own }: { url: string; own?: LinkPreview | null }) {
  const read = useLinkPreviews((s) => s.byUrl[url]);
  const preview = own ?? read ?? null;
  const [pictureFailed, setPictureFailed] = useState(false);
  useEffect(() => {
    if (!own) void loadLinkPreview(url);
  }, [url, own]);
  const href = serviceUrl(preview?.url) ?? serviceUrl(url);
  if (!previewShows(preview) || !href) return null;
  const picture = pictureFailed ? null : serviceUrl(preview.image_url);
  return (
    <CustomLink
      href={href}
      data-component="LinkPreviewCard"
      className="mt-1 flex max-w-sm overflow-hidden rounded-xl border border-(--color-border-subtle) bg-(--color-surface-raised) text-(--color-text-primary) no-underline"
    >
      {picture && (
        <img
          src={picture}
          alt=""
          referrerPolicy="no-referrer"
          loading="lazy"
          onError={() => setPictureFailed(true)}
          className="h-20 w-20 shrink-0 object-cover"
        />
      )}
      <span className="flex min-w-0 flex-col gap-0.5 px-3 py-2">
        {preview.site_name && (
          <span className="type-body-xs truncate text-(--color-text-secondary)">{preview.site_name}</span>
        )}
        {preview.title && <span className="type-label-sm line-clamp-2">{preview.title}</span>}
        {preview.description && (
          <span className="type-body-xs line-clamp-2 text-(--color-text-secondary)">{preview.description}</span>
        )}
      </span>
    </CustomLink>
  );
}
