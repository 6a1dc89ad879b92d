export function Card({ title, body }) {
  return (
    <section className="card">
      <h2>{title}</h2>
      <p>{body}</p>
    </section>
  );
}
