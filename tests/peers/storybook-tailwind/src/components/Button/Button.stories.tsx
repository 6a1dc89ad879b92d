import { Button } from './Button';

export default { title: 'Components/Button', component: Button };

export const Primary = { args: { children: 'Save' } };
