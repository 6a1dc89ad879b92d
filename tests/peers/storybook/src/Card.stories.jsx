import { Card } from './Card.jsx';

export default {
  title: 'Layout/Card',
  component: Card,
  args: { title: 'Card title', body: 'Some text inside the card.' },
};

export const Default = {};
