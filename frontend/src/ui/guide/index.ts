export { PellochGuide, type GuideAction, type GuideChoice, type PellochGuideProps } from "./PellochGuide";
export { findGuideTarget, radiusOf, useGuideTarget } from "./useGuideTarget";
export { placeGuide, planFlight, type GuideRect, type GuideSide } from "../../lib/guide/placement";
