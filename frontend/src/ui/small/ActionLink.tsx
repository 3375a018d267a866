import type { ReactNode } from "react";
import { CustomLink } from "../CustomLink";
import { Icon } from "../icons/Icon";

export default function ActionLink({
  href,
  onClick,
  children,
}: {
  href?: string;
  onClick?: () => void;
  children: ReactNode;
}) {
  const body = (
    <>
      {children}
      <Icon name="arrow-right" size={14} />
    </>
  );
  const classes = "type-action-link inline-flex items-center gap-1 text-(--color-text-link) hover:underline";
  return href ? (
    <CustomLink href={href} className={classes} data-component="ActionLink">
      {body}
    </CustomLink>
  ) : (
    <button type="button" onClick={onClick} className={classes} data-component="ActionLink">
      {body}
    </button>
  );
}
