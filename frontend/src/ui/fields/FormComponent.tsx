import { cloneElement, isValidElement, useId, type ReactElement, type ReactNode } from "react";

export interface FormComponentProps {
  label?: ReactNode;
  caption?: ReactNode;
  error?: ReactNode;
  /** One `TextInput`, `TextArea` or `SelectField`. */
  children: ReactElement<Record<string, unknown>>;
}

/** A label, a caption and an error around one field; the error replaces the caption. */
export function FormComponent({ label, caption, error, children }: FormComponentProps) {
  const id = useId();
  const noteId = `${id}-note`;
  const note = error ?? caption;
  const field = isValidElement(children)
    ? cloneElement(children, {
        id: (children.props.id as string | undefined) ?? id,
        "aria-describedby": note ? noteId : undefined,
        invalid: error ? true : children.props.invalid,
      })
    : children;
  return (
    <div data-component="FormComponent" className="flex flex-col gap-1.5">
      {label && (
        <label
          htmlFor={(children.props.id as string | undefined) ?? id}
          className="type-label-md text-(--color-text-primary)"
        >
          {label}
        </label>
      )}
      {field}
      {note && (
        <p
          id={noteId}
          role={error ? "alert" : undefined}
          className={
            error ? "type-body-sm text-(--color-state-error-default)" : "type-body-sm text-(--color-text-tertiary)"
          }
        >
          {note}
        </p>
      )}
    </div>
  );
}
