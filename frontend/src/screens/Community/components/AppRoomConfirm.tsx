import { Modal } from "../../../ui/overlays/Modal";
import type { RoomConfirmRequest } from "../../../lib/apps";

interface Props {
  appName: string;
  request: RoomConfirmRequest;
  /** Channel names by id, for the post's title. */
  channelName: (id: string) => string | null;
  /** Member names by id. */
  memberName: (id: string) => string | null;
  answer: (accepted: boolean) => void;
}

/** The room's own question before an app posts or notifies in the member's name. */
export function AppRoomConfirm({ appName, request, channelName, memberName, answer }: Props) {
  const title =
    request.kind === "post"
      ? `Post this ${request.channel ? `in #${channelName(request.channel) ?? request.channel}` : "in the chat"} as you?`
      : `Notify ${request.members.map((id) => memberName(id) ?? "someone").join(", ")}?`;
  return (
    <Modal
      open
      id="app-room-confirm"
      title={title}
      onClose={() => answer(false)}
      footer={
        <>
          <button type="button" className="type-label-sm px-3 py-1.5" onClick={() => answer(false)}>
            Not now
          </button>
          <button
            type="button"
            className="type-label-sm rounded-full bg-(--color-button-primary-bg) px-3 py-1.5 text-(--color-button-primary-text)"
            onClick={() => answer(true)}
          >
            {request.kind === "post" ? "Post it" : "Send it"}
          </button>
        </>
      }
    >
      <div data-component="AppRoomConfirm" className="flex flex-col gap-2">
        <p className="type-body-sm text-(--color-text-secondary)">{appName} asks to send this in your name.</p>
        <p className="type-body-sm whitespace-pre-wrap rounded-lg bg-(--color-background-secondary) p-3">
          {request.text}
        </p>
      </div>
    </Modal>
  );
}
