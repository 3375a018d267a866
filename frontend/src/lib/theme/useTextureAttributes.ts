/** Mounted once by the application: mirrors the texture preferences onto the root element. */
import { useEffect } from "react";
import { useUiStore } from "../stores/ui-store";

export function useTextureAttributes(): void {
  const texture = useUiStore((state) => state.texture);
  const scope = useUiStore((state) => state.textureScope);
  const grain = useUiStore((state) => state.grain);
  useEffect(() => {
    const root = document.documentElement;
    root.dataset.texture = texture;
    root.dataset.textureScope = scope;
    root.dataset.grain = grain ? "on" : "off";
  }, [texture, scope, grain]);
}
