import { useState } from "react";
import { TextInput } from "../fields/TextInput";
import { CountrySelect } from "./CountrySelect";
import {
  countryByIso,
  countryOfNumber,
  DEFAULT_COUNTRY,
  formatPhone,
  normalisePhone,
  withCountry,
} from "./phone-number";

export interface PhoneFieldProps {
  /** The international number: "+" and digits, or "". */
  value: string;
  onChange: (value: string) => void;
  onSubmit?: () => void;
  invalid?: boolean;
  disabled?: boolean;
  autoFocus?: boolean;
}

/**
 * A phone number field with its country selector. Typed digits without "+" are the national
 * part of the chosen country's number; with "+" they are taken as a whole international number.
 */
export function PhoneField({ value, onChange, onSubmit, invalid, disabled, autoFocus }: PhoneFieldProps) {
  const [picked, setPicked] = useState(DEFAULT_COUNTRY);
  const country = countryOfNumber(value)?.iso ?? picked;
  return (
    <div data-component="PhoneField">
      <TextInput
        type="tel"
        inputMode="tel"
        autoComplete="tel"
        aria-label="Phone number"
        affordanceId="auth.phone.input"
        autoFocus={autoFocus}
        disabled={disabled}
        invalid={invalid}
        value={formatPhone(value)}
        placeholder={`+${countryByIso(country)?.code ?? "1"}`}
        leading={
          <CountrySelect
            value={country}
            disabled={disabled}
            onChange={(iso) => {
              setPicked(iso);
              onChange(withCountry(value, iso));
            }}
          />
        }
        onChange={(event) => {
          const text = event.target.value;
          const international = text.trimStart().startsWith("+");
          const code = countryByIso(country)?.code ?? "";
          const digits = text.replace(/\D/g, "");
          if (!digits) return onChange("");
          onChange(normalisePhone(international ? digits : code + digits.replace(/^0+/, "")));
        }}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            onSubmit?.();
          }
        }}
      />
    </div>
  );
}
