import type { AnchorHTMLAttributes } from "react";
import { Link, useInRouterContext } from "react-router-dom";
import { classifyLink, openNewTabLinkOnDesktop } from "../lib/core/links";

type Props = Omit<AnchorHTMLAttributes<HTMLAnchorElement>, "href"> & { href: string };

/**
 * The link every button and Markdown link of the interface renders. In-app paths become router
 * links; web, mail and phone addresses open outside (in the shell, in the system browser); a
 * refused address is shown as its text alone.
 */
export function CustomLink(props: Props) {
  const inRouter = useInRouterContext();
  return inRouter ? <RoutedLink {...props} /> : <PlainLink {...props} />;
}

function ExternalLink({ href, onClick, ...rest }: Props) {
  return (
    <a
      {...rest}
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      onClick={(event) => {
        onClick?.(event);
        openNewTabLinkOnDesktop(event);
      }}
    />
  );
}

/** The text of a link that goes nowhere. */
function RefusedLink({ href: _href, children, className }: Props) {
  return (
    <span data-link-refused="" className={className}>
      {children}
    </span>
  );
}

function PlainLink(props: Props) {
  const kind = classifyLink(props.href);
  if (kind.kind === "refused") return <RefusedLink {...props} />;
  if (kind.kind === "external") return <ExternalLink {...props} />;
  const { href, ...rest } = props;
  return <a {...rest} href={kind.kind === "in-app" ? kind.path : href} />;
}

function RoutedLink(props: Props) {
  const kind = classifyLink(props.href);
  if (kind.kind === "refused") return <RefusedLink {...props} />;
  if (kind.kind === "external") return <ExternalLink {...props} />;
  const { href, ...rest } = props;
  if (kind.kind === "anchor") return <a {...rest} href={href} />;
  // The router's link pushes a new entry, and replaces the entry when the target is the address
  // already shown, so following a link to the current page never stacks duplicates.
  return <Link {...rest} to={kind.path} />;
}
