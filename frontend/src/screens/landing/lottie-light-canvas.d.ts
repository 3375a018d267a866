// The canvas build of the vector-animation player without expressions (no script inside an
// animation is ever run), with the package's own types.
declare module "lottie-web/build/player/esm/lottie_light_canvas.min.js" {
  import type { LottiePlayer } from "lottie-web";
  const lottie: LottiePlayer;
  export default lottie;
}
