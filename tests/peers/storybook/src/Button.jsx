export function Button({ label, primary, onClick }) {
  return (
    <button type="button" className={primary ? 'button button--primary' : 'button'} onClick={onClick}>
      {label}
    </button>
  );
}
