// Styled only by Tailwind utilities, which exist only when the project's
// PostCSS configuration runs.
export function Badge({ label }) {
  return (
    <span id="badge" className="inline-block bg-[rgb(12,34,56)] p-[7px] text-[rgb(250,240,230)]">
      {label}
    </span>
  );
}
