import { Badge } from './Badge';

export default { title: 'Fixtures/Badge', component: Badge };

export const Styled = { args: { label: 'Tailwind' } };
