import { useCustomEmojis } from "../custom-emoji";
import {
  forwardRef,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ButtonHTMLAttributes,
  type ClipboardEvent,
  type DragEvent,
  type KeyboardEvent,
  type ReactNode,
  type TextareaHTMLAttributes,
} from "react";
import { encodeChannelRefs, type ChannelLike } from "../channel-refs";
import { useAutoGrow } from "../../../ui/fields/auto-grow";
import { Icon } from "../../../ui/icons/Icon";
import { StagedFileChip } from "../../../ui/Surfaces";
import { ImageLightbox } from "../../../ui/overlays/ImageLightbox";
import { EmojiSuggestions } from "../components/EmojiSuggestions";
import { ReactionPicker } from "../components/ReactionPicker";
import { useEmojiAutocomplete } from "../useEmojiAutocomplete";
import { normalizeFiles, pastedImages, releaseComposerFile, toComposerFile, type ComposerFile } from "./attachments";
import { browserDictationDeps, Dictation, DICTATION_TEXTS, type DictationDeps, type DictationState } from "./dictation";
import { loadFileDraft, saveFileDraft } from "./file-drafts";
import { composerDraftKey, readTextDraft, writeTextDraft } from "./text-drafts";

export interface ComposerValue {
  text: string;
  files: ComposerFile[];
}

export interface ComposerHandle {
  clear(): void;
  cancelDictation(): void;
  /** Keeps the current files when the file draft key next changes. */
  carryFiles(): void;
  /** The value with the text untrimmed (channel names already encoded). */
  getValue(): ComposerValue;
  focus(): void;
  setValue(text: string): void;
  restore(text: string): void;
  fileProblem(): string | null;
}

export type ComposerLayout = "row" | "card" | "pill";

export interface ChatTextAndActionsProps {
  /** The signed-in user, for the draft keys ("anon" without one). */
  userId?: string | null;
  allowFiles?: boolean;
  fileAccept?: string;
  validateFiles?: (files: ComposerFile[]) => string | null;
  allowEmoji?: boolean;
  customEmojiNames?: readonly string[];
  allowVoice?: boolean;
  value?: string;
  onValueChange?: (text: string) => void;
  draftKey?: string;
  fileDraftKey?: string;
  autoFocus?: boolean;
  /** Enter without Shift (and not while composing) sends; the composer clears itself first. */
  onSubmit?: (value: ComposerValue) => void;
  /** A send the owner carries out itself (the owner reads the value and clears). */
  onSend?: () => void;
  onStop?: () => void;
  /** The owner's own key rules run first; a prevented key is left alone. */
  onKeyDown?: (event: KeyboardEvent<HTMLTextAreaElement>) => void;
  placeholder?: string;
  disabled?: boolean;
  inputProps?: TextareaHTMLAttributes<HTMLTextAreaElement>;
  buttonProps?: ButtonHTMLAttributes<HTMLButtonElement>;
  layout?: ComposerLayout;
  attachment?: ReactNode;
  surfaceAttachment?: ReactNode;
  leadingActions?: ReactNode;
  trailingActions?: ReactNode;
  footer?: ReactNode;
  affordanceId?: string;
  /** The community's channels, for "#name" references in sent text. */
  channels?: readonly ChannelLike[];
  pickedChannels?: Readonly<Record<string, string>>;
  dictationDeps?: DictationDeps;
}

const MAX_FIELD_PX = 160;

/** The message composer of every chat surface: text, files, dictation, emoji, send or stop. */
export const ChatTextAndActions = forwardRef<ComposerHandle, ChatTextAndActionsProps>(
  function ChatTextAndActions(props, ref) {
    const {
      userId,
      allowFiles = false,
      fileAccept,
      validateFiles,
      allowEmoji = false,
      customEmojiNames,
      allowVoice = false,
      value,
      onValueChange,
      draftKey,
      fileDraftKey,
      autoFocus,
      onSubmit,
      onSend,
      onStop,
      onKeyDown,
      placeholder,
      disabled = false,
      inputProps,
      buttonProps,
      layout = "row",
      attachment,
      surfaceAttachment,
      leadingActions,
      trailingActions,
      footer,
      affordanceId = "chat.composer",
      channels,
      pickedChannels,
      dictationDeps,
    } = props;

    const field = useRef<HTMLTextAreaElement | null>(null);
    const picker = useRef<HTMLInputElement | null>(null);
    const textKey = draftKey ? composerDraftKey(userId, draftKey) : null;
    const filesKey = fileDraftKey || draftKey ? composerDraftKey(userId, (fileDraftKey || draftKey)!) : null;

    const [ownText, setOwnText] = useState(() => (textKey ? readTextDraft(textKey) : ""));
    const text = value ?? ownText;
    const textRef = useRef(text);
    textRef.current = text;
    const setText = useCallback(
      (next: string) => {
        textRef.current = next;
        if (value === undefined) setOwnText(next);
        onValueChange?.(next);
        if (textKey) writeTextDraft(textKey, next);
      },
      [value, onValueChange, textKey],
    );

    // A new draft key brings its own draft text.
    const shownKey = useRef(textKey);
    useEffect(() => {
      if (shownKey.current === textKey) return;
      shownKey.current = textKey;
      const restored = textKey ? readTextDraft(textKey) : "";
      textRef.current = restored;
      if (value === undefined) setOwnText(restored);
      onValueChange?.(restored);
    }, [textKey, value, onValueChange]);

    const [files, setFilesState] = useState<ComposerFile[]>([]);
    const filesRef = useRef(files);
    const carry = useRef(false);
    const setFiles = useCallback(
      (next: ComposerFile[]) => {
        filesRef.current = next;
        setFilesState(next);
        if (filesKey) void saveFileDraft(filesKey, next);
      },
      [filesKey],
    );

    const loadedKey = useRef<string | null>(null);
    useEffect(() => {
      if (!allowFiles || loadedKey.current === filesKey) return;
      const previous = loadedKey.current;
      loadedKey.current = filesKey;
      let live = true;
      if (carry.current && previous !== null) {
        carry.current = false;
        void saveFileDraft(previous, []);
        if (filesKey) void saveFileDraft(filesKey, filesRef.current);
        return;
      }
      for (const f of filesRef.current) releaseComposerFile(f);
      filesRef.current = [];
      setFilesState([]);
      if (!filesKey) return;
      void loadFileDraft(filesKey).then(async (stored) => {
        const restored = await Promise.all(
          stored.map((s) => toComposerFile(new File([s.file], s.name, { type: s.type }))),
        );
        if (!live || loadedKey.current !== filesKey) return;
        const next = [...restored, ...filesRef.current];
        filesRef.current = next;
        setFilesState(next);
      });
      return () => {
        live = false;
      };
    }, [allowFiles, filesKey]);

    const problem = useMemo(
      () => (validateFiles && files.length > 0 ? validateFiles(files) : null),
      [validateFiles, files],
    );

    const addFiles = useCallback(
      async (incoming: File[]) => {
        if (!allowFiles || incoming.length === 0) return;
        const converted = await normalizeFiles(incoming);
        const made = await Promise.all(converted.map(toComposerFile));
        setFiles([...filesRef.current, ...made]);
      },
      [allowFiles, setFiles],
    );

    const removeFile = (index: number) => {
      const gone = filesRef.current[index];
      if (gone) releaseComposerFile(gone);
      setFiles(filesRef.current.filter((_, i) => i !== index));
    };

    const [dictationState, setDictationState] = useState<DictationState>({
      supported: false,
      listening: false,
      transcribing: false,
      error: null,
    });
    const dictation = useRef<Dictation | null>(null);
    useEffect(() => {
      if (!allowVoice) return;
      const made = new Dictation(
        dictationDeps ?? browserDictationDeps(),
        (t) => setTextRef.current(t),
        setDictationState,
      );
      dictation.current = made;
      setDictationState(made.state);
      return () => {
        made.cancel();
        if (dictation.current === made) dictation.current = null;
      };
    }, [allowVoice, dictationDeps]);
    const setTextRef = useRef(setText);
    setTextRef.current = setText;

    const focusEnd = useCallback(() => {
      const el = field.current;
      if (!el) return;
      el.focus({ preventScroll: true });
      const end = el.value.length;
      el.setSelectionRange(end, end);
    }, []);

    const pendingCaret = useRef<number | null>(null);
    const [zoomed, setZoomed] = useState<ComposerFile | null>(null);
    // The screen's custom emojis unless the owner names its own.
    const { emojis: screenEmojis, lookup: lookupEmoji } = useCustomEmojis();
    const contextNames = useMemo(() => screenEmojis.map((e) => e.name), [screenEmojis]);
    const emoji = useEmojiAutocomplete((next, caret) => {
      pendingCaret.current = caret;
      setText(next);
    }, customEmojiNames ?? contextNames);
    useLayoutEffect(() => {
      const el = field.current;
      if (el && pendingCaret.current !== null) {
        el.setSelectionRange(pendingCaret.current, pendingCaret.current);
        pendingCaret.current = null;
      }
    }, [text]);
    useAutoGrow(field, text, MAX_FIELD_PX);

    const [pickerOpen, setPickerOpen] = useState(false);
    const insertEmoji = (emojiText: string) => {
      const el = field.current;
      const current = textRef.current;
      const start = el?.selectionStart ?? current.length;
      const end = el?.selectionEnd ?? current.length;
      pendingCaret.current = start + emojiText.length;
      setText(current.slice(0, start) + emojiText + current.slice(end));
      setPickerOpen(false);
      requestAnimationFrame(() => el?.focus({ preventScroll: true }));
    };

    const encoded = useCallback(
      (raw: string) => (channels && channels.length > 0 ? encodeChannelRefs(raw, channels, pickedChannels) : raw),
      [channels, pickedChannels],
    );

    const clear = useCallback(() => {
      dictation.current?.cancel();
      setText("");
      for (const f of filesRef.current) releaseComposerFile(f);
      setFiles([]);
      if (picker.current) picker.current.value = "";
    }, [setText, setFiles]);

    useImperativeHandle(
      ref,
      () => ({
        clear,
        cancelDictation: () => dictation.current?.cancel(),
        carryFiles: () => {
          carry.current = true;
        },
        getValue: () => ({ text: encoded(textRef.current), files: filesRef.current }),
        focus: focusEnd,
        setValue: (next) => {
          setText(next);
          requestAnimationFrame(focusEnd);
        },
        restore: (next) => setText(next),
        fileProblem: () => (validateFiles && filesRef.current.length > 0 ? validateFiles(filesRef.current) : null),
      }),
      [clear, encoded, focusEnd, setText, validateFiles],
    );

    const hasContent = text.trim().length > 0 || files.length > 0;
    const canSend = hasContent && !problem && !disabled;

    const submit = () => {
      if (!canSend) return;
      if (onSubmit) {
        dictation.current?.cancel();
        const sent = { text: encoded(textRef.current).trim(), files: filesRef.current };
        textRef.current = "";
        setText("");
        filesRef.current = [];
        setFilesState([]);
        if (filesKey) void saveFileDraft(filesKey, []);
        if (picker.current) picker.current.value = "";
        onSubmit(sent);
        return;
      }
      onSend?.();
    };

    const handleKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
      if (allowEmoji && emoji.onKeyDown(event)) return;
      onKeyDown?.(event);
      if (event.defaultPrevented) return;
      if (!onSubmit || event.key !== "Enter" || event.shiftKey) return;
      const composing = event.nativeEvent.isComposing || event.keyCode === 229;
      if (composing) return;
      event.preventDefault();
      submit();
    };

    const handlePaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
      if (!allowFiles) return;
      const images = pastedImages(event.clipboardData);
      if (images.length === 0) return;
      event.preventDefault();
      void addFiles(images);
    };

    const [dragging, setDragging] = useState(false);
    const dropHandlers = allowFiles
      ? {
          onDragOver: (event: DragEvent) => {
            if (!event.dataTransfer.types.includes("Files")) return;
            event.preventDefault();
            setDragging(true);
          },
          onDragLeave: () => setDragging(false),
          onDrop: (event: DragEvent) => {
            setDragging(false);
            if (event.dataTransfer.files.length === 0) return;
            event.preventDefault();
            void addFiles(Array.from(event.dataTransfer.files));
          },
        }
      : {};

    const listening = dictationState.listening;
    const status =
      dictationState.error ??
      (listening ? DICTATION_TEXTS.listening : dictationState.transcribing ? DICTATION_TEXTS.transcribing : null);
    const shownPlaceholder = listening
      ? DICTATION_TEXTS.listeningPlaceholder
      : (placeholder ?? (layout === "row" ? "Ask Pelloch a question..." : "Ask Pelloch..."));
    // While the owner's reply runs, Stop stays in reach: in Send's place with nothing to send,
    // beside Send once there is (a message sent meanwhile waits its turn).
    const showStop = !!onStop && !listening;
    const voiceInPlaceOfSend =
      allowVoice && dictationState.supported && layout !== "row" && (listening || (!hasContent && !showStop));

    const dictationButton = allowVoice && dictationState.supported && (
      <button
        type="button"
        aria-label={listening ? "Stop dictation" : "Dictate"}
        aria-pressed={listening}
        data-affordance-id={`${affordanceId}.dictate`}
        data-affordance-action="toggle"
        disabled={dictationState.transcribing}
        onClick={() => (listening ? dictation.current?.stop() : void dictation.current?.start(textRef.current))}
        className="rounded-full px-2 py-1"
      >
        <Icon name={listening ? "stop" : "microphone"} size={18} weight={listening ? "fill" : "regular"} />
      </button>
    );

    return (
      <div
        data-component="ChatTextAndActions"
        data-layout={layout}
        data-dragging={dragging ? "true" : "false"}
        className={`relative flex flex-col gap-1 rounded-xl border p-2 ${dragging ? "ring-2 ring-[var(--color-border-focus)]" : "border-[var(--color-border-default)]"}`}
        {...dropHandlers}
      >
        {attachment}
        {files.length > 0 && (
          <div data-component="ComposerFiles" className="flex flex-wrap gap-2">
            {files.map((file, i) => (
              <StagedFileChip
                key={`${file.name}-${i}`}
                name={file.name}
                previewUrl={file.type.startsWith("image/") ? file.dataUrl : undefined}
                onPreview={() => setZoomed(file)}
                onRemove={() => removeFile(i)}
              />
            ))}
          </div>
        )}
        {zoomed?.dataUrl && (
          <ImageLightbox open onClose={() => setZoomed(null)} src={zoomed.dataUrl} alt={zoomed.name} />
        )}
        {problem && (
          <p
            role="alert"
            data-component="ComposerFileProblem"
            className="type-label-sm text-[var(--color-red-700,#b91c1c)]"
          >
            {problem}
          </p>
        )}
        <div className="relative flex items-end gap-2">
          {leadingActions}
          {allowFiles && (
            <>
              <button
                type="button"
                aria-label="Attach files"
                data-affordance-id={`${affordanceId}.attach`}
                data-affordance-action="click"
                onClick={() => picker.current?.click()}
                disabled={disabled}
                className="px-1"
              >
                +
              </button>
              <input
                ref={picker}
                type="file"
                multiple
                hidden
                accept={fileAccept}
                data-component="ComposerFilePicker"
                onChange={(event) => void addFiles(Array.from(event.target.files ?? []))}
              />
            </>
          )}
          {surfaceAttachment}
          {allowEmoji && emoji.open && (
            <EmojiSuggestions
              suggestions={emoji.suggestions}
              active={emoji.active}
              onChoose={emoji.choose}
              pictureOf={(name) => lookupEmoji(name)?.image_url ?? null}
              anchor={field.current}
            />
          )}
          <textarea
            rows={1}
            {...inputProps}
            ref={field}
            value={text}
            placeholder={shownPlaceholder}
            disabled={disabled}
            autoFocus={autoFocus}
            data-affordance-id={`${affordanceId}.input`}
            data-affordance-action="input"
            className="min-h-8 flex-1 resize-none bg-transparent outline-none"
            onChange={(event) => {
              setText(event.target.value);
              if (allowEmoji)
                emoji.update(event.target.value, event.target.selectionStart ?? event.target.value.length);
            }}
            onSelect={(event) => {
              if (allowEmoji) emoji.update(event.currentTarget.value, event.currentTarget.selectionStart ?? 0);
            }}
            onBlur={() => emoji.close()}
            onKeyDown={handleKeyDown}
            onPaste={handlePaste}
          />
          {allowEmoji && layout !== "row" && (
            <button
              type="button"
              aria-label="Insert emoji"
              aria-expanded={pickerOpen}
              data-affordance-id={`${affordanceId}.emoji`}
              data-affordance-action="toggle"
              onClick={() => setPickerOpen((open) => !open)}
              className="px-1"
            >
              ☺
            </button>
          )}
          {pickerOpen && (
            <div className="absolute bottom-full right-0 z-10 mb-1">
              <ReactionPicker purpose="insert" onPick={insertEmoji} />
            </div>
          )}
          {trailingActions}
          {!voiceInPlaceOfSend && dictationButton}
          {voiceInPlaceOfSend ? (
            dictationButton
          ) : (
            <>
              {showStop && (
                <button
                  type="button"
                  aria-label="Stop"
                  data-affordance-id={`${affordanceId}.stop`}
                  data-affordance-action="click"
                  onClick={onStop}
                  className="rounded-full px-3 py-1"
                >
                  Stop
                </button>
              )}
              {(!showStop || hasContent) && (
                <button
                  type="button"
                  aria-label="Send"
                  {...buttonProps}
                  disabled={!canSend || buttonProps?.disabled}
                  data-affordance-id={`${affordanceId}.send`}
                  data-affordance-action="click"
                  onClick={submit}
                  className="rounded-full px-3 py-1 disabled:opacity-40"
                >
                  Send
                </button>
              )}
            </>
          )}
        </div>
        {status && (
          <p data-component="DictationStatus" role="status" className="type-label-sm opacity-75">
            {status}
          </p>
        )}
        {footer}
      </div>
    );
  },
);
