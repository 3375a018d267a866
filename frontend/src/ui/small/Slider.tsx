import type { InputHTMLAttributes } from "react";

/** A range input whose fill shows the value's share of the range. */
export default function Slider({
  value,
  min = 0,
  max = 100,
  ...rest
}: Omit<InputHTMLAttributes<HTMLInputElement>, "type" | "value"> & { value: number; min?: number; max?: number }) {
  const share = max > min ? ((value - min) / (max - min)) * 100 : 0;
  return (
    <input
      type="range"
      data-component="Slider"
      value={value}
      min={min}
      max={max}
      className="h-1.5 w-full cursor-pointer appearance-none rounded-full accent-(--color-button-primary-bg)"
      style={{
        background: `linear-gradient(to right, var(--color-button-primary-bg) ${share}%, var(--color-background-tertiary) ${share}%)`,
      }}
      data-affordance-action="input"
      {...rest}
    />
  );
}
