import type { ButtonHTMLAttributes } from 'react';
import { cx } from '../../utils/cx';

export type ButtonProps = ButtonHTMLAttributes<HTMLButtonElement> & {
  tone?: 'primary' | 'quiet';
};

// A TypeScript component in a folder of its own, reaching a shared helper by
// a relative import, the way component libraries are laid out.
export function Button({ tone = 'primary', className, ...props }: ButtonProps) {
  return (
    <button
      type="button"
      className={cx(
        'rounded-[3px] px-[11px] py-[5px]',
        tone === 'primary' && 'bg-[rgb(180,40,90)] text-[rgb(255,255,255)]',
        className,
      )}
      {...props}
    />
  );
}
