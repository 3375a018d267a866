import type { ReactNode } from "react";
import { BrandMark } from "../Surfaces";
import PhoneBackButton from "./PhoneBackButton";

export function OrrivaleLockup() {
  return (
    <span data-component="OrrivaleLockup" className="type-lockup-volume-title">
      <BrandMark size={22} wordmark />
    </span>
  );
}

export default function MobileScreenHeader({
  title,
  back,
  trailing,
}: {
  title?: ReactNode;
  back?: string;
  trailing?: ReactNode;
}) {
  return (
    <header data-component="MobileScreenHeader" className="flex h-14 items-center gap-2 px-2">
      {back ? <PhoneBackButton fallback={back} /> : <OrrivaleLockup />}
      {title && <h1 className="type-heading-xs flex-1 truncate">{title}</h1>}
      {trailing}
    </header>
  );
}
