/**
 * CSV as spreadsheets read it. A cell holding a double quote, comma, line feed or carriage return
 * is quoted with doubled quotes; a text cell that a spreadsheet would take for a formula (starting
 * with "=", "+", "-" or "@") is given a leading apostrophe first. Numbers are written as numbers.
 */

export type CsvValue = string | number | null | undefined;

const FORMULA_START = /^[=+\-@]/;
const NEEDS_QUOTES = /[",\n\r]/;

export function csvCell(value: CsvValue): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : "";
  const safe = FORMULA_START.test(value) ? `'${value}` : value;
  return NEEDS_QUOTES.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe;
}

export function toCsv(rows: readonly (readonly CsvValue[])[]): string {
  return rows.map((row) => row.map(csvCell).join(",")).join("\r\n") + "\r\n";
}
