/** The composer's panels: e-mail invites, one-time codes, a reusable code, and label merges. */
import { useEffect, useId, useState } from "react";
import { mergeInviteLabels, mintInvites, mintReusableInvite, sendInviteEmails } from "../../lib/admin/client";
import { DEFAULT_EXPIRY_DAYS, expiryDays, parseRecipients, reusableWindowOk } from "../../lib/admin/invite-rules";
import {
  emailResultLine,
  hasPlaceholder,
  inviteQrUrl,
  joinLink,
  likelyDuplicates,
  localDay,
  maxAccounts,
  MAX_RECIPIENTS,
  mintCount,
  normaliseLabel,
  shownCode,
  skippedLine,
  suggestLabels,
  windowTimes,
  type EmailResult,
  type LabelUse,
} from "../../lib/admin/invites";
import {
  cardBody,
  cardName,
  DEFAULT_CARD,
  NO_POSTER,
  posterName,
  type InviteCard,
  type PosterSettings,
} from "../../lib/admin/posters";
import { appOrigin, backendBase } from "../../lib/core/config";
import { INVITE_TEMPLATE_KEY } from "../../lib/keys/storage-keys";
import { Button } from "../../ui/Button";
import { copyText } from "../../ui/markdown/copy";
import { GroupSelect, inputClass, Matched, messageOf, TextField, type GroupChoice } from "./fields";
import { InviteLabelInput } from "./InviteLabelInput";
import { CardEditor, PosterPicker } from "./PosterPicker";

export interface PanelProps {
  usage: LabelUse[];
  groups: GroupChoice[] | null;
  defaults: { subject: string; body: string } | null;
  onIssued: () => void;
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

function ErrorLine({ text }: { text: string | null }) {
  return text ? (
    <p role="alert" className="type-body-sm text-(--color-state-error-strong)">
      {text}
    </p>
  ) : null;
}

function readTemplate(): { subject: string; body: string } | null {
  try {
    const raw = localStorage.getItem(INVITE_TEMPLATE_KEY);
    const parsed = raw ? (JSON.parse(raw) as unknown) : null;
    if (parsed && typeof parsed === "object") {
      const t = parsed as Record<string, unknown>;
      if (typeof t.subject === "string" && typeof t.body === "string") return { subject: t.subject, body: t.body };
    }
  } catch {
    /* an unreadable template counts as none */
  }
  return null;
}

export function InviteEmailPanel({ usage, groups, defaults, onIssued }: PanelProps) {
  const [recipients, setRecipients] = useState("");
  const [template] = useState(readTemplate);
  const [subject, setSubject] = useState(template?.subject ?? defaults?.subject ?? "");
  const [body, setBody] = useState(template?.body ?? defaults?.body ?? "");
  const [touched, setTouched] = useState(!!template);
  const [expiry, setExpiry] = useState(String(DEFAULT_EXPIRY_DAYS));
  const [label, setLabel] = useState("");
  const [group, setGroup] = useState("");
  const [notes, setNotes] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<EmailResult | null>(null);
  const bodyId = useId();
  const recipientsId = useId();

  // The service's defaults arrive after the first paint; they fill only what nobody typed.
  useEffect(() => {
    if (!defaults || touched) return;
    setSubject((s) => s || defaults.subject);
    setBody((b) => b || defaults.body);
  }, [defaults, touched]);

  const edit = (next: { subject?: string; body?: string }) => {
    const s = next.subject ?? subject;
    const b = next.body ?? body;
    setSubject(s);
    setBody(b);
    setTouched(true);
    localStorage.setItem(INVITE_TEMPLATE_KEY, JSON.stringify({ subject: s, body: b }));
  };

  const list = parseRecipients(recipients);
  const placeholder = hasPlaceholder(body);
  const canSend = list.length >= 1 && list.length <= MAX_RECIPIENTS && !!subject.trim() && placeholder && !busy;
  const differs = !!defaults && (subject !== defaults.subject || body !== defaults.body);

  const send = async () => {
    if (!canSend) return;
    setBusy(true);
    setError(null);
    try {
      const answer = await sendInviteEmails({
        emails: list,
        subject: subject.trim(),
        body,
        label: label.trim(),
        notes: notes.trim(),
        expires_in_days: expiryDays(expiry),
        community_id: group,
      });
      setResult(answer);
      setRecipients("");
      onIssued();
    } catch (e) {
      setError(messageOf(e, "Failed to send invites"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div data-component="InviteEmailPanel" className="flex flex-col gap-3">
      <div className="flex flex-col gap-1">
        <label htmlFor={recipientsId} className="type-label-sm">
          Recipients
        </label>
        <textarea
          id={recipientsId}
          rows={3}
          value={recipients}
          onChange={(e) => setRecipients(e.target.value)}
          className={`${inputClass} py-2`}
        />
        <p data-part="recipient-count" className="type-body-sm text-(--color-text-secondary)">
          {plural(list.length, "recipient", "recipients")}
          {list.length > MAX_RECIPIENTS ? " (max 200 per batch)" : ""}
        </p>
      </div>
      <TextField label="Subject" value={subject} maxLength={200} onChange={(v) => edit({ subject: v })} />
      <div className="flex flex-col gap-1">
        <label htmlFor={bodyId} className="type-label-sm">
          Message
        </label>
        <textarea
          id={bodyId}
          rows={6}
          maxLength={5000}
          value={body}
          onChange={(e) => edit({ body: e.target.value })}
          aria-describedby={`${bodyId}-hint`}
          className={`${inputClass} py-2`}
        />
        <p
          id={`${bodyId}-hint`}
          data-part="placeholder-hint"
          className={`type-body-sm ${placeholder ? "text-(--color-text-secondary)" : "text-(--color-state-warning-strong)"}`}
        >
          {placeholder
            ? "{{code}} becomes each recipient's invite code, {{link}} a link that signs them up with it, and {{qrcode}} a scannable image"
            : "Add {{code}}, {{link}} or {{qrcode}} to the message - recipients need their invite"}
        </p>
        {differs && (
          <div>
            <Button
              size="xs"
              variant="ghost"
              onClick={() => {
                localStorage.removeItem(INVITE_TEMPLATE_KEY);
                setSubject(defaults.subject);
                setBody(defaults.body);
                setTouched(false);
              }}
            >
              Reset to default
            </Button>
          </div>
        )}
      </div>
      <div className="grid gap-3 sm:grid-cols-3">
        <TextField label="Expiry (days)" value={expiry} onChange={setExpiry} inputMode="numeric" />
        <InviteLabelInput value={label} onChange={setLabel} usage={usage} />
        <GroupSelect groups={groups} value={group} onChange={setGroup} />
      </div>
      <TextField
        label="Notes (optional)"
        value={notes}
        maxLength={1000}
        placeholder="Brevanto 2 participants"
        onChange={setNotes}
      />
      <div>
        <Button disabled={!canSend} onClick={() => void send()} affordanceId="invite-email-send">
          {busy ? "Sending…" : list.length === 1 ? "Send 1 invite" : `Send ${list.length} invites`}
        </Button>
      </div>
      <ErrorLine text={error} />
      {result && (
        <div data-part="email-result" className="flex flex-col gap-1">
          <p className="type-label-md">{emailResultLine(result)}</p>
          <ul className="type-body-sm flex flex-col gap-1">
            {result.created.map((c) => (
              <li key={c.id} className="flex flex-wrap items-center gap-2">
                <span>{c.assigned_email}</span>
                <CopyButton text={shownCode(c.code)} label={shownCode(c.code)} done="copied" ms={1400} />
                {!c.email_sent && (
                  <span className="text-(--color-state-warning-strong)">email failed - copy the code</span>
                )}
              </li>
            ))}
          </ul>
          {result.skipped.length > 0 && (
            <p className="type-body-sm">
              Skipped <span data-part="skipped">{skippedLine(result)}</span>
            </p>
          )}
        </div>
      )}
    </div>
  );
}

export function CopyButton({ text, label, done, ms }: { text: string; label: string; done: string; ms: number }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), ms);
    return () => clearTimeout(timer);
  }, [copied, ms]);
  return (
    <Button size="xs" variant="ghost" onClick={() => void copyText(text).then((ok) => ok && setCopied(true))}>
      {copied ? done : label}
    </Button>
  );
}

/** A code as it can be handed over: its QR image, the code and the link to copy. */
export function QrCard({ code }: { code: string }) {
  return (
    <li
      data-part="qr-card"
      className="flex flex-col items-center gap-1 rounded-lg border border-(--color-border-subtle) p-2"
    >
      <img src={inviteQrUrl(backendBase, code)} alt={`QR code for ${shownCode(code)}`} width={200} height={200} />
      <code className="type-body-sm">{shownCode(code)}</code>
      <CopyButton text={joinLink(appOrigin, code)} label="Copy link" done="Link copied" ms={1400} />
    </li>
  );
}

export function InviteMintPanel({ usage, groups, onIssued }: PanelProps) {
  const [count, setCount] = useState("1");
  const [expiry, setExpiry] = useState(String(DEFAULT_EXPIRY_DAYS));
  const [label, setLabel] = useState("");
  const [group, setGroup] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [codes, setCodes] = useState<string[] | null>(null);
  const n = mintCount(count);

  const mint = async () => {
    if (n < 1 || busy) return;
    setBusy(true);
    setError(null);
    try {
      setCodes(
        await mintInvites({ count: n, label: label.trim(), expires_in_days: expiryDays(expiry), community_id: group }),
      );
      onIssued();
    } catch (e) {
      setError(messageOf(e, "Failed to mint codes"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div data-component="InviteMintPanel" className="flex flex-col gap-3">
      <div className="grid gap-3 sm:grid-cols-2">
        <TextField label="Codes" value={count} onChange={setCount} inputMode="numeric" />
        <TextField label="Expiry (days)" value={expiry} onChange={setExpiry} inputMode="numeric" />
        <InviteLabelInput value={label} onChange={setLabel} usage={usage} />
        <GroupSelect groups={groups} value={group} onChange={setGroup} />
      </div>
      <p className="type-body-sm text-(--color-text-secondary)">
        Codes are not tied to an email - the first account to enter one gets in, and joins the group when you pick one.
      </p>
      <div>
        <Button disabled={n < 1 || busy} onClick={() => void mint()}>
          {busy ? "Minting…" : n === 1 ? "Mint 1 code" : `Mint ${n} codes`}
        </Button>
      </div>
      <ErrorLine text={error} />
      {codes && (
        <div data-part="mint-result" className="flex flex-col gap-2">
          <p className="type-label-md">{codes.length === 1 ? "1 code minted" : `${codes.length} codes minted`}</p>
          <div>
            <CopyButton
              text={codes.map(shownCode).join("\n")}
              label={codes.length === 1 ? "Copy the code" : `Copy ${codes.length} codes`}
              done="Copied"
              ms={1800}
            />
          </div>
          <ul className="flex flex-wrap gap-2">
            {codes.map((c) => (
              <QrCard key={c} code={c} />
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

export function InviteReusablePanel({ usage, groups, onIssued }: PanelProps) {
  const today = localDay(new Date().toISOString())!;
  const [label, setLabel] = useState("");
  const [code, setCode] = useState("");
  const [from, setFrom] = useState(today);
  const [to, setTo] = useState(today);
  const [max, setMax] = useState("100");
  const [group, setGroup] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<string | null>(null);
  const [minted, setMinted] = useState<string | null>(null);
  const [poster, setPoster] = useState<PosterSettings>(NO_POSTER);
  const [card, setCard] = useState<InviteCard>(DEFAULT_CARD);
  const [editing, setEditing] = useState<"poster" | "card" | null>(null);
  const limit = maxAccounts(max);
  const groupName = group ? (groups?.find((g) => g.id === group)?.name ?? "a deleted group") : null;
  const windowOk = reusableWindowOk(from, to, today);
  const canMint = !!label.trim() && windowOk && limit >= 1 && !busy;

  const mint = async () => {
    if (!canMint) return;
    setBusy(true);
    setError(null);
    try {
      const withGroup = group
        ? {
            poster: poster.poster,
            poster_image: poster.image,
            poster_logo: poster.logo,
            poster_words: poster.words,
            card: cardBody(card),
          }
        : {};
      const created = await mintReusableInvite({
        label: label.trim(),
        code: code.trim(),
        max_redemptions: limit,
        community_id: group,
        ...withGroup,
        ...windowTimes(from, to),
      });
      setResult(
        `${label.trim()} · valid ${from === to ? from : `${from} to ${to}`} · up to ${limit} accounts` +
          (groupName ? ` · joins ${groupName} · ${posterName(poster)} poster` : ""),
      );
      setMinted(typeof created.code === "string" ? created.code : null);
      onIssued();
    } catch (e) {
      setError(messageOf(e, "Failed to mint the reusable code"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div data-component="InviteReusablePanel" className="flex flex-col gap-3">
      <div className="grid gap-3 sm:grid-cols-2">
        <InviteLabelInput value={label} onChange={setLabel} usage={usage} required />
        <TextField
          label="Invite code"
          value={code}
          maxLength={40}
          placeholder="generated unless you pick one"
          onChange={setCode}
        />
        <TextField label="Valid from" type="date" value={from} onChange={setFrom} />
        <TextField
          label="Valid to"
          type="date"
          value={to}
          min={from > today ? from : today}
          onChange={setTo}
          aria-invalid={!windowOk || undefined}
        />
        <TextField label="Max accounts" value={max} onChange={setMax} inputMode="numeric" />
        <GroupSelect groups={groups} value={group} onChange={setGroup} />
      </div>
      {group && groupName && (
        <div className="flex flex-wrap gap-2">
          <Button size="sm" variant="secondary" onClick={() => setEditing("poster")}>
            Poster: {posterName(poster)}
          </Button>
          <Button size="sm" variant="secondary" onClick={() => setEditing("card")}>
            Card: {cardName(card)}
          </Button>
        </div>
      )}
      {editing === "poster" && groupName && (
        <PosterPicker
          target={{ id: group, name: groupName, code: code.trim() || "CODE" }}
          value={poster}
          onSave={async (next) => setPoster(next)}
          onClose={() => setEditing(null)}
        />
      )}
      {editing === "card" && groupName && (
        <CardEditor
          target={{ id: group, name: groupName, code: code.trim() || "CODE" }}
          poster={poster}
          value={card}
          onSave={async (next) => setCard(next)}
          onClose={() => setEditing(null)}
        />
      )}
      <p className="type-body-sm text-(--color-text-secondary)">
        One code many people can enter: anyone who does so between the two dates (whole days, your local time) gets in,
        up to the account limit. With a group, everyone it lets in joins that group, and its link opens on the group’s
        poster.
      </p>
      <div>
        <Button disabled={!canMint} onClick={() => void mint()}>
          {busy ? "Minting…" : "Mint reusable code"}
        </Button>
      </div>
      <ErrorLine text={error} />
      {result && (
        <div data-part="reusable-result" className="flex flex-col gap-2">
          <p className="type-label-md">{result}</p>
          {minted && (
            <ul className="flex flex-wrap gap-2">
              <QrCard code={minted} />
            </ul>
          )}
        </div>
      )}
    </div>
  );
}

export function InviteLabelsPanel({ usage, onIssued }: PanelProps) {
  const [filter, setFilter] = useState("");
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [target, setTarget] = useState("");
  const [targetTyped, setTargetTyped] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);
  if (usage.length === 0) return <p className="type-body-sm">No labels yet.</p>;

  const groups = likelyDuplicates(usage);
  const chips = suggestLabels(usage, filter, Infinity);
  const firstSelected = usage.find((u) => selected.has(u.label))?.label ?? "";
  const into = targetTyped ? target : firstSelected;
  const sources = usage.filter((u) => selected.has(u.label) && u.label !== into);
  const codes = sources.reduce((n, u) => n + u.count, 0);
  const canMerge = sources.length > 0 && !!into.trim() && !busy;

  const merge = async () => {
    setBusy(true);
    setError(null);
    try {
      await mergeInviteLabels(
        sources.map((s) => s.label),
        into.trim(),
      );
      setDone(`${plural(codes, "code", "codes")} now labeled ${into.trim()}`);
      setSelected(new Set());
      setTargetTyped(false);
      setConfirming(false);
      onIssued();
    } catch (e) {
      setError(messageOf(e, "Failed to merge labels"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div data-component="InviteLabelsPanel" className="flex flex-col gap-3">
      {groups.length > 0 && (
        <div className="flex flex-col gap-1">
          <h3 className="type-label-md">Likely duplicates</h3>
          <ul className="flex flex-wrap gap-2">
            {groups.map((g) => (
              <li key={normaliseLabel(g[0]!.label)}>
                <Button
                  size="xs"
                  variant="secondary"
                  onClick={() => {
                    setSelected(new Set(g.map((u) => u.label)));
                    setTarget(g[0]!.label);
                    setTargetTyped(true);
                  }}
                >
                  {g.map((u) => u.label).join(" · ")}
                </Button>
              </li>
            ))}
          </ul>
        </div>
      )}
      <TextField label={`Filter ${usage.length} labels…`} value={filter} onChange={setFilter} />
      {chips.length === 0 ? (
        <p className="type-body-sm">No label matches.</p>
      ) : (
        <ul className="flex flex-wrap gap-2">
          {chips.map((u) => (
            <li key={u.label}>
              <label className="type-body-sm flex items-center gap-1 rounded border border-(--color-border-default) px-2 py-1">
                <input
                  type="checkbox"
                  checked={selected.has(u.label)}
                  onChange={(e) => {
                    const next = new Set(selected);
                    if (e.target.checked) next.add(u.label);
                    else next.delete(u.label);
                    setSelected(next);
                    setConfirming(false);
                  }}
                />
                <Matched label={u.label} query={filter} />{" "}
                <span className="text-(--color-text-secondary)">{u.count}</span>
              </label>
            </li>
          ))}
        </ul>
      )}
      {sources.length === 0 ? (
        <p className="type-body-sm">Pick labels to merge</p>
      ) : (
        <p className="type-body-sm">
          Merge {plural(sources.length, "label", "labels")} ({plural(codes, "code", "codes")}) into
        </p>
      )}
      <div className="flex flex-wrap items-end gap-2">
        <input
          aria-label="Target label"
          placeholder="target label"
          value={into}
          onChange={(e) => {
            setTarget(e.target.value);
            setTargetTyped(true);
          }}
          className={`${inputClass} h-10`}
        />
        {confirming ? (
          <>
            <Button disabled={!canMerge} onClick={() => void merge()}>
              {busy ? "Merging…" : `Relabel ${plural(codes, "code", "codes")}`}
            </Button>
            <Button variant="ghost" onClick={() => setConfirming(false)}>
              Cancel
            </Button>
          </>
        ) : (
          <Button disabled={!canMerge} onClick={() => setConfirming(true)}>
            Merge
          </Button>
        )}
      </div>
      <ErrorLine text={error} />
      {done && <p className="type-body-sm">{done}</p>}
    </div>
  );
}
