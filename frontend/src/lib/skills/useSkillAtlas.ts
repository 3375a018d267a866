/**
 * The atlas page's data: the latest load wins; the service's generation events set and clear
 * the generating flag (a reload follows the change, or 120 s after generation began); and when
 * the first load finds no atlas, the service is asked once per browser session to build one.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { GENERATION_TIMEOUT_MS, generateSkillTree, loadSkillTree, takeAutoGeneration } from "./client";
import type { Atlas } from "./records";

export interface AtlasState {
  atlas: Atlas | null;
  loading: boolean;
  loaded: boolean;
  error: string | null;
  generating: boolean;
}

export function useSkillAtlas(userId: string | null | undefined): AtlasState {
  const [state, setState] = useState<AtlasState>({
    atlas: null,
    loading: true,
    loaded: false,
    error: null,
    generating: false,
  });
  const latest = useRef(0);
  const [generatingSince, setGeneratingSince] = useState<number | null>(null);

  const load = useCallback(async () => {
    const mine = ++latest.current;
    setState((s) => ({ ...s, loading: true }));
    try {
      const atlas = await loadSkillTree();
      if (mine === latest.current) setState((s) => ({ ...s, atlas, loading: false, loaded: true, error: null }));
    } catch (error) {
      if (mine === latest.current)
        setState((s) => ({ ...s, loading: false, loaded: true, error: (error as Error).message }));
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  useEffect(() => {
    const onGenerating = () => setGeneratingSince(Date.now());
    const onChanged = () => {
      setGeneratingSince(null);
      void load();
    };
    window.addEventListener("skill-tree:generating", onGenerating);
    window.addEventListener("skill-tree:changed", onChanged);
    return () => {
      window.removeEventListener("skill-tree:generating", onGenerating);
      window.removeEventListener("skill-tree:changed", onChanged);
    };
  }, [load]);

  useEffect(() => {
    if (generatingSince === null) return;
    const timer = window.setTimeout(() => {
      setGeneratingSince(null);
      void load();
    }, GENERATION_TIMEOUT_MS);
    return () => window.clearTimeout(timer);
  }, [generatingSince, load]);

  const { loaded, atlas } = state;
  const generating = generatingSince !== null;
  useEffect(() => {
    if (!loaded || generating || (atlas && atlas.domains.length > 0)) return;
    if (!takeAutoGeneration(userId)) return;
    setGeneratingSince(Date.now());
    generateSkillTree().catch((error: unknown) => {
      console.error("[skill-tree] failed to start generation", error);
      setGeneratingSince(null);
    });
    // Checked after each load; the session key keeps it to one request.
  }, [loaded, generating, atlas, userId]);

  return { ...state, generating };
}
