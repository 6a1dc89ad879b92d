import { Button } from './Button.jsx';

export default {
  title: 'Components/Button',
  component: Button,
  args: { label: 'Button', primary: false },
};

export const Primary = { args: { primary: true, label: 'Save' } };
export const Secondary = {};
