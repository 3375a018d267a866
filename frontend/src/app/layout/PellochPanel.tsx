import { lazy, Suspense, useMemo } from "react";
import { useConversationStore } from "../../lib/conversations";
import { useAssistantPanelStore } from "../../lib/stores/assistant-panel-store";
import { ASSISTANT_PANEL_WIDTH_PX } from "../../lib/layout/geometry";
import { useSession } from "../../lib/session";
import { PellochLoading } from "../../ui/figure";
import { Icon } from "../../ui/icons/Icon";

const ASSISTANT_NAME = "Pelloch";

const PellochConversation = lazy(() =>
  import("../../screens/Chat/components/PellochConversation").then((m) => ({ default: m.PellochConversation })),
);

/**
 * The assistant beside the page, on desktop: the general conversation, sent the prompt the panel
 * was opened with once its history is ready. It stands just left of the content, which the
 * layout insets by the panel's width.
 */
export function PellochPanel({ left }: { left: number }) {
  const isOpen = useAssistantPanelStore((s) => s.isOpen);
  const seedPrompt = useAssistantPanelStore((s) => s.seedPrompt);
  const contextLabel = useAssistantPanelStore((s) => s.contextLabel);
  const close = useAssistantPanelStore((s) => s.close);
  const clearSeed = useAssistantPanelStore((s) => s.clearSeed);
  const generalId = useConversationStore((s) => s.generalId);
  const userId = useSession().user?.id ?? null;
  const seed = useMemo(
    () => (seedPrompt && generalId ? { conversationId: generalId, text: seedPrompt } : null),
    [seedPrompt, generalId],
  );
  if (!isOpen) return null;
  return (
    <aside
      aria-label={`${ASSISTANT_NAME} panel`}
      data-component="PellochPanel"
      style={{ left, width: ASSISTANT_PANEL_WIDTH_PX }}
      className="fixed top-0 bottom-0 z-30 flex max-w-full flex-col border-r border-(--color-divider-subtle) bg-(--color-surface-base) max-md:!left-0 max-md:!w-full"
    >
      <header className="flex items-center gap-2 border-b border-(--color-divider-subtle) px-3 py-2">
        <span
          aria-hidden="true"
          className="flex size-7 items-center justify-center rounded-full bg-(--color-background-inverse) text-(--color-text-inverse)"
        >
          {ASSISTANT_NAME.charAt(0)}
        </span>
        <span className="min-w-0 flex-1">
          <span className="type-label-md block">{ASSISTANT_NAME}</span>
          {contextLabel && (
            <span data-part="context" className="type-body-xs block truncate text-(--color-text-secondary)">
              {contextLabel}
            </span>
          )}
        </span>
        <button
          type="button"
          aria-label={`Close ${ASSISTANT_NAME} panel`}
          data-affordance-id="pelloch-panel-close"
          data-affordance-action="click"
          onClick={close}
          className="rounded-full p-1.5 hover:bg-(--color-scrim-5)"
        >
          <Icon name="x" size={18} />
        </button>
      </header>
      <div className="min-h-0 flex-1">
        {generalId ? (
          <Suspense fallback={<PellochLoading label="Loading" />}>
            <PellochConversation userId={userId} conversationId={generalId} seed={seed} onSeedConsumed={clearSeed} />
          </Suspense>
        ) : (
          <PellochLoading label="Loading" />
        )}
      </div>
    </aside>
  );
}
