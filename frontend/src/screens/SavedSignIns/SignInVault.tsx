/**
 * The full-screen dialog that adds or changes one saved sign-in. While it is open the rest of the
 * application is inert, so nothing behind it takes focus or clicks.
 */
import { useEffect } from "react";
import { vaultTitle, type SavedSignIn, type SignInOwner, type SignInRow } from "../../lib/integrations/sign-ins";
import { Modal } from "../../ui/overlays/Modal";
import { SavedSignInForm } from "./SavedSignInForm";

export interface SignInVaultProps {
  open: boolean;
  /** The row to add or change; null adds a website. */
  row: SignInRow | null;
  owner?: SignInOwner;
  /** Where the list lives (the user's own when absent). */
  base?: string;
  onClose: () => void;
  onSaved: (entry: SavedSignIn) => void;
}

/** Makes the application root inert while `active`. */
function useInertRoot(active: boolean) {
  useEffect(() => {
    const root = document.getElementById("root");
    if (!active || !root) return;
    root.inert = true;
    return () => {
      root.inert = false;
    };
  }, [active]);
}

export function SignInVault({ open, row, owner = "self", base, onClose, onSaved }: SignInVaultProps) {
  useInertRoot(open);
  return (
    <Modal
      open={open}
      onClose={onClose}
      id="sign-in-vault"
      title={vaultTitle(row, owner)}
      icon="lock"
      fullScreen
    >
      <div data-component="SignInVault">
        <SavedSignInForm
          key={row?.host ?? "new"}
          row={row}
          owner={owner}
          base={base}
          onSaved={(entry) => {
            onSaved(entry);
            onClose();
          }}
        />
      </div>
    </Modal>
  );
}
