/** Which import the Discord wizard shows, if any; the return route opens it over the group's page. */
import { create } from "zustand";

export interface WizardTarget {
  open: boolean;
  importId: string | null;
  error: string | null;
  communityId: string | null;
}

export const useDiscordWizard = create<WizardTarget>(() => ({
  open: false,
  importId: null,
  error: null,
  communityId: null,
}));

export const openDiscordWizard = (target: Omit<WizardTarget, "open">) =>
  useDiscordWizard.setState({ open: true, ...target });
export const closeDiscordWizard = () =>
  useDiscordWizard.setState({ open: false, importId: null, error: null, communityId: null });
