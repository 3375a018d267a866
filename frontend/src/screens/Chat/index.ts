export * from "./emoji";
export * from "./mentions";
export * from "./channel-refs";
export { useEmojiAutocomplete, type EmojiAutocomplete } from "./useEmojiAutocomplete";
export { EmojiSuggestions } from "./components/EmojiSuggestions";
export { ReportDialog, REPORT_REASONS } from "./components/ReportDialog";
export { MentionSuggestions } from "./components/MentionSuggestions";
export {
  ChatTextAndActions,
  type ComposerHandle,
  type ComposerValue,
  type ChatTextAndActionsProps,
  type ComposerLayout,
} from "./composer/ChatTextAndActions";
export {
  AssistantComposer,
  assistantDraftKey,
  assistantFileDraftKey,
  type AssistantComposerProps,
} from "./composer/AssistantComposer";
export { Dictation, DICTATION_TEXTS, resetVoiceBudget, type DictationDeps } from "./composer/dictation";
export { withQuote } from "./composer/quote";
export { isHeicFile, jpegNameFor, normalizeFiles, type ComposerFile } from "./composer/attachments";
export { readTextDraft, writeTextDraft, composerDraftKey } from "./composer/text-drafts";
export { ChatMessage, MentionedText, type ChatMessageProps, type MessageReaction } from "./components/ChatMessage";
export {
  ReplyOptions,
  TypingLine,
  JumpToLatest,
  OlderMessagesLoader,
  RoomDayDivider,
  RoomUnreadDivider,
  UnreadJumpPill,
  SendFailureNotice,
  CommunityDiscussionIndicator,
} from "./components/MessageLines";
export { Soundwave, barScale } from "./components/Soundwave";
export { EmojiGlyph } from "./components/EmojiGlyph";
export { ChannelRefChip, type ChannelRefTarget } from "./components/ChannelRefChip";
export { ReactionPicker, type PickerPurpose } from "./components/ReactionPicker";
export {
  activityOf,
  stateOfTool,
  holdMs,
  LinePacer,
  DEFAULT_INTENT,
  INTENT_PACE,
  ASIDE_PACE,
  type Activity,
  type ActivityState,
} from "./message/activity";
export { ActivityLine } from "./message/ActivityLine";
export { MessageAttachments } from "./message/MessageAttachments";
export { fileSizeText } from "../../lib/stores/file-preview";
export { AssistantMessageBody } from "./message/AssistantMessageBody";
export { MessageParts, PART_VIEWS, type PartHost } from "./message/MessageParts";
export { MessageLinkScope, type MessageLinkContext } from "./message/MessageLink";
export {
  messageParts,
  proposalMessageId,
  groupLinksIn,
  formatMoney,
  appName,
  type MessagePart,
  type MessagePartKind,
} from "./message/parts";
export { RoomJoinLine, RoomInviteCard, type JoiningPerson, type RoomJoinLineProps } from "./components/RoomLines";
export {
  ChannelTopBar,
  ChannelNavItem,
  ChannelCategoryHeader,
  ChannelAttachments,
  type ChannelNavItemProps,
  type ChannelCategoryHeaderProps,
  type ChannelAttachment,
} from "./components/ChannelWidgets";
export {
  PinnedMessagesPopover,
  FeedbackNotes,
  type PinnedMessage,
  type FeedbackNote,
} from "./components/PinnedMessages";
export {
  CoachWorkingNote,
  CoachOfferActions,
  CoachLendCallCard,
  CoachLendMomentCard,
  CoachRuleNote,
  CoachBannerOptions,
  CommunityBannerPicker,
  CoachFaceButton,
  type LendCallState,
  type LendableApp,
  type BannerOption,
} from "./components/CoachWidgets";
export { LiveBrowserKeyboard, type LiveKeyboardInput } from "./components/LiveBrowserKeyboard";
export {
  CustomEmojiProvider,
  useCustomEmojis,
  type CustomEmojiContextValue,
  type CustomEmojiProviderProps,
} from "./custom-emoji";
