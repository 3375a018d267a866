import { Fragment } from "react";
import { CustomLink } from "../CustomLink";

export interface Crumb {
  label: string;
  href?: string;
}

/** Ordered links separated by "/"; the last is the current page unless only ancestors are shown. */
export default function Breadcrumbs({ items, ancestorsOnly }: { items: Crumb[]; ancestorsOnly?: boolean }) {
  return (
    <nav aria-label="Breadcrumb" data-component="Breadcrumbs">
      <ol className="type-meta-md flex flex-wrap items-center gap-1 text-(--color-text-tertiary)">
        {items.map((item, i) => {
          const current = !ancestorsOnly && i === items.length - 1;
          return (
            <Fragment key={`${item.label}-${i}`}>
              {i > 0 && <li aria-hidden>/</li>}
              <li>
                {current || !item.href ? (
                  <span
                    aria-current={current ? "page" : undefined}
                    className={current ? "text-(--color-text-primary)" : undefined}
                  >
                    {item.label}
                  </span>
                ) : (
                  <CustomLink href={item.href} className="hover:text-(--color-text-primary)">
                    {item.label}
                  </CustomLink>
                )}
              </li>
            </Fragment>
          );
        })}
      </ol>
    </nav>
  );
}
