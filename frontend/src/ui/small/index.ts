// The kit's small pieces, each in a chunk of its own that loads on first use.
import { lazy } from "react";

export const Drawer = lazy(() => import("../overlays/Drawer"));
export const Slider = lazy(() => import("./Slider"));
export const Breadcrumbs = lazy(() => import("./Breadcrumbs"));
export const MobileScreenHeader = lazy(() => import("./MobileScreenHeader"));
export const PhoneBackButton = lazy(() => import("./PhoneBackButton"));
export const ActionLink = lazy(() => import("./ActionLink"));
export const DeleteButton = lazy(() => import("./DeleteButton"));
export const ScrollRail = lazy(() => import("./ScrollRail"));
export const SurfaceCard = lazy(() => import("./SurfaceCard"));
export const InlineMetric = lazy(() => import("./InlineMetric"));
export const Reveal = lazy(() => import("./Reveal"));
export const CodeEditor = lazy(() => import("./CodeEditor"));
