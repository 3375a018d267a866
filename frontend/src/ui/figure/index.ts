export { CoachIcon, type CoachIconProps, type IconWeight } from "./CoachIcon";
export { PellochAtWork, type PellochAtWorkProps } from "./PellochAtWork";
export { PellochFace, type PellochFaceProps } from "./PellochFace";
export { PellochLoading, type PellochLoadingProps } from "./PellochLoading";
export { PellochMotion, type Mood, type PellochMotionProps } from "./PellochMotion";
export { PellochThinking, type PellochThinkingProps } from "./PellochThinking";
export { WORK_STATE_SCENES, type SceneId, type WorkState } from "./scene-bag";
