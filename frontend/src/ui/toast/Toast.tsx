import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Icon } from "../icons/Icon";

export type ToastType = "info" | "success" | "warning" | "error";

export interface ToastInput {
  type: ToastType;
  title: string;
  message?: string;
  action?: { label: string; onClick: () => void };
  /** Milliseconds on screen; 0 keeps it until dismissed. */
  duration?: number;
}

interface ToastEntry extends ToastInput {
  id: string;
  leaving: boolean;
}

interface ToastApi {
  showToast: (toast: ToastInput) => string;
  dismissToast: (id: string) => void;
}

const ToastContext = createContext<ToastApi | null>(null);

const ICONS: Record<ToastType, string> = {
  info: "info",
  success: "check-circle",
  warning: "warning",
  error: "warning-circle",
};
const EXIT_MS = 150;
export const DEFAULT_TOAST_MS = 5_000;
export const BACK_ONLINE_MS = 3_000;

export const newToastId = () => `toast-${Date.now()}-${Math.random().toString(36).slice(2, 9).padEnd(7, "0")}`;

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error("useToast must be used within ToastProvider");
  return api;
}

/** Holds the toasts of the page and tells the person when the connection goes and comes back. */
export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<ToastEntry[]>([]);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  const dismissToast = useCallback((id: string) => {
    clearTimeout(timers.current.get(id));
    setToasts((list) => list.map((t) => (t.id === id ? { ...t, leaving: true } : t)));
    timers.current.set(
      id,
      setTimeout(() => {
        timers.current.delete(id);
        setToasts((list) => list.filter((t) => t.id !== id));
      }, EXIT_MS),
    );
  }, []);

  const showToast = useCallback(
    (toast: ToastInput) => {
      const id = newToastId();
      setToasts((list) => [...list, { ...toast, id, leaving: false }]);
      const duration = toast.duration ?? DEFAULT_TOAST_MS;
      if (duration > 0)
        timers.current.set(
          id,
          setTimeout(() => dismissToast(id), duration),
        );
      return id;
    },
    [dismissToast],
  );

  useOfflineNotice(showToast, dismissToast);
  useEffect(() => {
    const all = timers.current;
    return () => all.forEach(clearTimeout);
  }, []);

  const api = useMemo(() => ({ showToast, dismissToast }), [showToast, dismissToast]);
  return (
    <ToastContext.Provider value={api}>
      {children}
      <div
        aria-live="polite"
        data-component="ToastStack"
        className="pointer-events-none fixed top-4 right-4 z-[100] flex w-80 flex-col gap-2 max-sm:right-2 max-sm:left-2 max-sm:w-auto"
      >
        {toasts.map((t) => (
          <div
            key={t.id}
            role={t.type === "error" || t.type === "warning" ? "alert" : "status"}
            data-component="Toast"
            data-type={t.type}
            data-leaving={t.leaving || undefined}
            className="orr-toast pointer-events-auto flex gap-3 rounded-lg border border-(--color-border-subtle) bg-(--color-surface-floating) p-3 text-(--color-text-primary) shadow-lg"
          >
            <Icon
              name={ICONS[t.type]}
              size={20}
              color={`var(--color-state-${t.type === "success" ? "success" : t.type}-default)`}
            />
            <div className="flex-1">
              <p className="type-label-md">{t.title}</p>
              {t.message && <p className="type-body-sm text-(--color-text-secondary)">{t.message}</p>}
              {t.action && (
                <button
                  type="button"
                  className="type-button-sm mt-1 text-(--color-text-link)"
                  data-affordance-id={`toast.${t.id}.action`}
                  data-affordance-action="click"
                  onClick={() => {
                    t.action!.onClick();
                    dismissToast(t.id);
                  }}
                >
                  {t.action.label}
                </button>
              )}
            </div>
            <button
              type="button"
              aria-label="Dismiss notification"
              data-affordance-id={`toast.${t.id}.dismiss`}
              data-affordance-action="click"
              className="inline-flex self-start rounded p-0.5 text-(--color-icon-tertiary) hover:text-(--color-icon-primary)"
              onClick={() => dismissToast(t.id)}
            >
              <Icon name="x" size={14} />
            </button>
          </div>
        ))}
      </div>
    </ToastContext.Provider>
  );
}

/** One sticky "You're offline" while the connection is down; "Back online" for 3 s when it returns. */
function useOfflineNotice(showToast: ToastApi["showToast"], dismissToast: ToastApi["dismissToast"]) {
  useEffect(() => {
    let offlineId: string | null = null;
    const offline = () => {
      if (offlineId) return;
      offlineId = showToast({
        type: "warning",
        title: "You're offline",
        message: "Orrivale updates again when you reconnect.",
        duration: 0,
      });
    };
    const online = () => {
      if (!offlineId) return;
      dismissToast(offlineId);
      offlineId = null;
      showToast({ type: "success", title: "Back online", duration: BACK_ONLINE_MS });
    };
    if (!navigator.onLine) offline();
    window.addEventListener("offline", offline);
    window.addEventListener("online", online);
    return () => {
      window.removeEventListener("offline", offline);
      window.removeEventListener("online", online);
      if (offlineId) dismissToast(offlineId);
    };
  }, [showToast, dismissToast]);
}
