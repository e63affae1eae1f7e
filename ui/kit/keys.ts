/** Delete or Backspace: the keys that remove what is selected. */
export function isDeleteKey(event: Pick<KeyboardEvent, 'key'>): boolean {
  return event.key === 'Delete' || event.key === 'Backspace';
}
