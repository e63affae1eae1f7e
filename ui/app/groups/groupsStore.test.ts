import { describe, expect, it } from 'vitest';
import { readRecord } from '../../test/records';
import { editorStore } from '../form/editorStore';
import { groupsStore, type PropertyGroup } from './groupsStore';

const group = (id: string, dataType: PropertyGroup['dataType'], memberIds: PropertyGroup['memberIds'] = []): PropertyGroup => ({
  id,
  name: id,
  dataType,
  memberIds,
});

describe('addMember', () => {
  it('types an empty group, refuses another type, and moves a field out of its old group', () => {
    groupsStore.setState({ groups: [group('a', null), group('b', 'text', ['genre'])], activePresetId: 'p' });
    const { addMember } = groupsStore.getState();
    expect(addMember('a', 'title')).toBe(true);
    expect(addMember('a', 'rating')).toBe(false);
    expect(addMember('a', 'genre')).toBe(true);
    expect(addMember('missing', 'genre')).toBe(false);
    expect(groupsStore.getState().groups).toEqual([group('a', 'text', ['title', 'genre']), group('b', null, [])]);
    expect(groupsStore.getState().activePresetId).toBeNull();
    const before = groupsStore.getState();
    expect(addMember('a', 'title')).toBe(true);
    expect(groupsStore.getState()).toBe(before);
  });

  it('takes the value of the one loaded file, but not an empty one or a rating of 0', () => {
    editorStore.getState().loadFromSelection([readRecord('/v/a.mp4', { title: 'Clip', rating: 0 })]);
    groupsStore.setState({ groups: [group('t', null), group('r', null), group('s', null)] });
    const { addMember } = groupsStore.getState();
    addMember('t', 'title');
    addMember('r', 'rating');
    addMember('s', 'subtitle');
    expect(groupsStore.getState().draftValues).toEqual({ t: 'Clip' });

    editorStore.getState().loadFromSelection([readRecord('/v/a.mp4', { genre: 'Pop' }), readRecord('/v/b.mp4', { genre: 'Pop' })]);
    groupsStore.getState().addMember('s', 'genre');
    expect(groupsStore.getState().draftValues).toEqual({ t: 'Clip' });
  });
});
