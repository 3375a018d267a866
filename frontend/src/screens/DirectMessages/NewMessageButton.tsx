/** "New message", as the lists of conversations offer it. */
export function NewMessageButton({ onClick }: { onClick(): void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="type-label-md rounded-lg border border-(--color-border-default) px-3 py-1"
    >
      New message
    </button>
  );
}
