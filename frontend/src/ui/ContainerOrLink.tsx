import type { ReactNode } from "react";
import { CustomLink } from "./CustomLink";

/** A link when there is an address, else a plain container. */
export function ContainerOrLink({
  href,
  className,
  children,
}: {
  href?: string | null;
  className?: string;
  children: ReactNode;
}) {
  if (href)
    return (
      <CustomLink href={href} className={className} data-component="ContainerOrLink">
        {children}
      </CustomLink>
    );
  return (
    <div className={className} data-component="ContainerOrLink">
      {children}
    </div>
  );
}
