import '../src/tailwind.css';

export default {};
