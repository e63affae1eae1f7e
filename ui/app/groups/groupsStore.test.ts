import { afterEach, describe, expect, it, vi } from 'vitest';
import { readRecord } from '../../test/records';
import { editorStore, fieldLabel, fieldOrder } from '../form';
import { localeStore } from '../../kit/i18n/localeStore';
import { translate } from '../../kit/i18n/translate';
import { createGroupsStore, GROUPS_STORAGE_KEY, groupsStore, hasGroupValue, newId, uniqueName, type GroupValue, type PropertyGroup } from './groupsStore';

const group = (id: string, dataType: PropertyGroup['dataType'], memberIds: PropertyGroup['memberIds'] = [], name = id): PropertyGroup => ({
  id,
  name,
  dataType,
  memberIds,
});

const store = () => groupsStore.getState();

afterEach(() => vi.unstubAllGlobals());

describe('uniqueName', () => {
  it.each([
    [[], 'Nhóm mới', 'Nhóm mới'],
    [['Nhóm mới'], 'Nhóm mới', 'Nhóm mới 2'],
    [['Nhóm mới', 'Nhóm mới 2'], 'Nhóm mới', 'Nhóm mới 3'],
    [['  nhóm MỚI '], 'Nhóm mới', 'Nhóm mới 2'],
    [['Title', 'title 2'], 'Title', 'Title 3'],
    [['Nhóm mới 2'], 'Nhóm mới', 'Nhóm mới'],
  ])('%j + %j gives %j', (names, wanted, expected) => {
    expect(uniqueName(names.map((name) => ({ name })), wanted)).toBe(expected);
  });
});

describe('ids', () => {
  it('is a UUID from the webview, or "g-", the time in base 36 and six characters without one', () => {
    expect(newId()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    vi.stubGlobal('crypto', {});
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000);
    vi.spyOn(Math, 'random').mockReturnValue(0.123456789);
    expect(newId()).toBe(`g-${(1_700_000_000_000).toString(36)}-${(0.123456789).toString(36).slice(2, 8)}`);
    vi.restoreAllMocks();
  });
});

describe('hasGroupValue', () => {
  it.each([
    [undefined, false],
    [null, false],
    ['', false],
    ['  ', false],
    ['a', true],
    [0, true],
    [5, true],
  ])('%j → %s', (value, expected) => expect(hasGroupValue(value)).toBe(expected));
});

describe('createGroup and renameGroup', () => {
  it('gives the default name, then " 2" and " 3"; a rename to a taken name in other case fails', () => {
    localeStore.getState().setLocale('vi');
    groupsStore.setState({ activePresetId: 'p' });
    const name = translate('new-group.default-name');
    const ids = [store().createGroup(name), store().createGroup(name), store().createGroup(name)];
    expect(store().groups.map((g) => g.name)).toEqual(['Nhóm mới', 'Nhóm mới 2', 'Nhóm mới 3']);
    expect(store().activePresetId).toBeNull();
    expect(new Set(ids).size).toBe(3);

    groupsStore.setState({ activePresetId: 'p' });
    expect(store().renameGroup(ids[2]!, '  nhóm MỚI  ')).toBe(false);
    expect(store().renameGroup(ids[2]!, '   ')).toBe(false);
    expect(store().renameGroup(ids[2]!, '  Tiêu đề  ')).toBe(true);
    // Its own name in other letter case is no conflict.
    expect(store().renameGroup(ids[2]!, 'TIÊU ĐỀ')).toBe(true);
    expect(store().groups.map((g) => g.name)).toEqual(['Nhóm mới', 'Nhóm mới 2', 'TIÊU ĐỀ']);
    expect(store().activePresetId).toBe('p');
  });

  it('an empty group can start with a type', () => {
    const id = store().createGroup('Sao', 'stars');
    expect(store().groups).toEqual([group(id, 'stars', [], 'Sao')]);
    expect(store().addMember(id, 'title')).toBe(false);
  });
});

describe('addMember', () => {
  it('types an empty group, refuses another type, and moves a field out of its old group', () => {
    groupsStore.setState({ groups: [group('a', null), group('b', 'text', ['genre'])], activePresetId: 'p' });
    expect(store().addMember('a', 'title')).toBe(true);
    expect(store().addMember('a', 'rating')).toBe(false);
    expect(store().addMember('a', 'genre')).toBe(true);
    expect(store().addMember('missing', 'genre')).toBe(false);
    expect(store().groups).toEqual([group('a', 'text', ['title', 'genre']), group('b', null, [])]);
    expect(store().activePresetId).toBeNull();
    const before = store();
    expect(store().addMember('a', 'title')).toBe(true);
    expect(store()).toBe(before);
  });

  it('a group emptied by removeMember takes another type', () => {
    groupsStore.setState({ groups: [group('a', null)] });
    store().addMember('a', 'title');
    expect(store().addMember('a', 'rating')).toBe(false);
    store().removeMember('a', 'title');
    expect(store().groups[0]).toEqual(group('a', null, []));
    expect(store().addMember('a', 'rating')).toBe(true);
    expect(store().groups[0]?.dataType).toBe('stars');
  });

  it('takes the value of the one loaded file, but not an empty one or a rating of 0', () => {
    editorStore.getState().loadFromSelection([readRecord('/v/a.mp4', { title: 'Clip', rating: 0 })]);
    groupsStore.setState({ groups: [group('t', null), group('r', null), group('s', null)] });
    store().addMember('t', 'title');
    store().addMember('r', 'rating');
    store().addMember('s', 'subtitle');
    expect(store().draftValues).toEqual({ t: 'Clip' });

    editorStore.getState().loadFromSelection([readRecord('/v/a.mp4', { genre: 'Pop' }), readRecord('/v/b.mp4', { genre: 'Pop' })]);
    store().addMember('s', 'genre');
    expect(store().draftValues).toEqual({ t: 'Clip' });
  });

  it('keeps a value the group already has', () => {
    editorStore.getState().loadFromSelection([readRecord('/v/a.mp4', { title: 'Clip' })]);
    groupsStore.setState({ groups: [group('t', null)], draftValues: { t: 'Mine' } });
    store().addMember('t', 'title');
    expect(store().draftValues).toEqual({ t: 'Mine' });
  });
});

describe('addMembers', () => {
  it.each([
    { name: 'an empty list', start: [group('a', 'stars')], fields: [], ok: true, after: [group('a', 'stars')] },
    { name: 'a missing group', start: [group('a', null)], fields: ['title'], to: 'x', ok: false, after: [group('a', null)] },
    { name: 'mixed types', start: [group('a', null)], fields: ['title', 'rating'], ok: false, after: [group('a', null)] },
    { name: 'another type than the group', start: [group('a', 'number')], fields: ['title', 'genre'], ok: false, after: [group('a', 'number')] },
    {
      name: 'three text fields into an untyped group',
      start: [group('a', null)],
      fields: ['title', 'subtitle', 'genre'],
      ok: true,
      after: [group('a', 'text', ['title', 'subtitle', 'genre'])],
    },
    {
      name: 'year and bpm share the number type, one taken from another group',
      start: [group('a', 'number', ['year']), group('b', 'number', ['beats_per_minute'])],
      fields: ['beats_per_minute', 'year'],
      ok: true,
      after: [group('a', 'number', ['year', 'beats_per_minute']), group('b', null, [])],
    },
  ] as const)('$name', ({ start, fields, ok, after, ...rest }) => {
    groupsStore.setState({ groups: start });
    expect(store().addMembers('to' in rest ? (rest.to as string) : 'a', fields)).toBe(ok);
    expect(store().groups).toEqual(after);
  });
});

describe('mergeGroups', () => {
  it.each([
    { name: 'the same id', source: 'a', target: 'a', ok: false },
    { name: 'a missing source', source: 'x', target: 'a', ok: false },
    { name: 'a number group on a text group', source: 'n', target: 'a', ok: false },
  ])('refuses $name and changes nothing', ({ source, target, ok }) => {
    const groups = [group('a', 'text', ['title']), group('n', 'number', ['year'])];
    groupsStore.setState({ groups, draftValues: { a: 'x' }, activePresetId: 'p' });
    expect(store().mergeGroups(source, target)).toBe(ok);
    expect(store().groups).toBe(groups);
    expect(store().activePresetId).toBe('p');
  });

  it.each([
    {
      name: 'an untyped empty group on a typed one: nothing moves, the source goes',
      groups: [group('e', null), group('t', 'text', ['title'])],
      values: {},
      after: [group('t', 'text', ['title'])],
      afterValues: {},
    },
    {
      name: 'members join in the source order without repeats; the target keeps its value',
      groups: [group('s', 'text', ['genre', 'title', 'mood']), group('t', 'text', ['title'])],
      values: { s: 'from source', t: 'kept' },
      after: [group('t', 'text', ['title', 'genre', 'mood'])],
      afterValues: { t: 'kept' },
    },
    {
      name: 'a target without a value takes the source value and its type',
      groups: [group('t', null), group('s', 'stars', ['rating'])],
      values: { s: 0 },
      after: [group('t', 'stars', ['rating'])],
      afterValues: { t: 0 },
    },
  ])('$name', ({ groups, values, after, afterValues }) => {
    groupsStore.setState({ groups, draftValues: values as Record<string, GroupValue>, activePresetId: 'p' });
    const source = groups.find((g) => g.id !== 't')!.id;
    expect(store().mergeGroups(source, 't')).toBe(true);
    expect(store().groups).toEqual(after);
    expect(store().draftValues).toEqual(afterValues);
    expect(store().activePresetId).toBeNull();
  });
});

describe('splitFieldsIntoGroups', () => {
  it('makes one group per ungrouped field, named by its label, seeded from the one loaded file', () => {
    editorStore.getState().loadFromSelection([readRecord('/v/a.mp4', { title: 'Clip', rating: 4 })]);
    groupsStore.setState({ groups: [group('g', 'text', ['subtitle'], 'Title')], activePresetId: 'p' });
    expect(store().splitFieldsIntoGroups([], fieldLabel)).toBe(0);
    expect(store().splitFieldsIntoGroups(fieldOrder, fieldLabel)).toBe(24);
    const { groups, draftValues } = store();
    expect(groups).toHaveLength(25);
    expect(groups[1]).toMatchObject({ name: 'Title 2', dataType: 'text', memberIds: ['title'] });
    expect(groups[2]).toMatchObject({ name: 'Rating', dataType: 'stars', memberIds: ['rating'] });
    expect(groups.at(-1)).toMatchObject({ name: 'Beats per minute', dataType: 'number', memberIds: ['beats_per_minute'] });
    expect(Object.values(draftValues).sort()).toEqual([4, 'Clip']);
    expect(draftValues[groups[1]!.id]).toBe('Clip');
    expect(store().activePresetId).toBeNull();
    expect(store().splitFieldsIntoGroups(fieldOrder, fieldLabel)).toBe(0);
  });
});

describe('deleteGroups', () => {
  it('removes the groups with their values; an empty list changes nothing', () => {
    groupsStore.setState({ groups: [group('a', null), group('b', null), group('c', null)], draftValues: { a: 'x', c: 'y' }, activePresetId: 'p' });
    store().deleteGroups([]);
    expect(store().activePresetId).toBe('p');
    store().deleteGroups(['a', 'b']);
    expect(store().groups).toEqual([group('c', null)]);
    expect(store().draftValues).toEqual({ c: 'y' });
    expect(store().activePresetId).toBeNull();
  });
});

describe('presets', () => {
  it('saves the groups that have members with their values; a taken name gets " 2"', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1234);
    groupsStore.setState({
      groups: [group('a', 'text', ['title', 'comments'], 'Văn bản'), group('e', null), group('r', 'stars', ['rating'], 'Sao')],
      draftValues: { a: 'Clip' },
    });
    expect(store().savePreset('   ')).toBe(false);
    expect(store().savePreset('  Mẫu 1 ')).toBe(true);
    expect(store().savePreset('mẫu 1')).toBe(true);
    const [first, second] = store().presets;
    expect(first).toMatchObject({
      name: 'Mẫu 1',
      createdAt: 1234,
      groups: [
        { name: 'Văn bản', dataType: 'text', memberIds: ['title', 'comments'], value: 'Clip' },
        { name: 'Sao', dataType: 'stars', memberIds: ['rating'], value: null },
      ],
    });
    expect(second?.name).toBe('mẫu 1 2');
    expect(store().activePresetId).toBe(second?.id);
    vi.restoreAllMocks();
  });

  it('refuses a save when no group has members', () => {
    groupsStore.setState({ groups: [group('e', null)] });
    expect(store().savePreset('Mẫu')).toBe(false);
    expect(store().presets).toEqual([]);
  });

  it('a saved copy does not follow later changes of the groups', () => {
    groupsStore.setState({ groups: [group('a', 'text', ['title'])] });
    store().savePreset('P');
    store().addMember('a', 'genre');
    expect(store().presets[0]?.groups[0]?.memberIds).toEqual(['title']);
  });

  it('loading replaces every group and value with new ids; a null value comes back as none', () => {
    groupsStore.setState({
      presets: [
        {
          id: 'p1',
          name: 'P',
          createdAt: 1,
          groups: [
            { name: 'Văn bản', dataType: 'text', memberIds: ['title'], value: 'Clip' },
            { name: 'Sao', dataType: 'stars', memberIds: ['rating'], value: null },
            { name: 'Số', dataType: 'number', memberIds: ['year'], value: 0 },
          ],
        },
      ],
      groups: [group('old', 'text', ['genre'])],
      draftValues: { old: 'x' },
    });
    store().loadPreset('unknown');
    expect(store().groups[0]?.id).toBe('old');
    store().loadPreset('p1');
    const { groups, draftValues, activePresetId } = store();
    expect(groups.map(({ name, dataType, memberIds }) => ({ name, dataType, memberIds }))).toEqual([
      { name: 'Văn bản', dataType: 'text', memberIds: ['title'] },
      { name: 'Sao', dataType: 'stars', memberIds: ['rating'] },
      { name: 'Số', dataType: 'number', memberIds: ['year'] },
    ]);
    expect(groups.some((g) => g.id === 'old')).toBe(false);
    expect(draftValues).toEqual({ [groups[0]!.id]: 'Clip', [groups[2]!.id]: 0 });
    expect(activePresetId).toBe('p1');
    // Loading twice gives new ids again.
    store().loadPreset('p1');
    expect(store().groups[0]?.id).not.toBe(groups[0]?.id);
  });

  it('deleting forgets the active preset only when it was one of those deleted', () => {
    const preset = (id: string) => ({ id, name: id, createdAt: 0, groups: [] });
    groupsStore.setState({ presets: [preset('a'), preset('b'), preset('c')], activePresetId: 'c' });
    store().deletePreset('a');
    expect(store().activePresetId).toBe('c');
    store().deletePresets([]);
    store().deletePresets(['c']);
    expect(store().presets.map((p) => p.id)).toEqual(['b']);
    expect(store().activePresetId).toBeNull();
  });

  it('only presets are stored; after a restart they are back and the groups are empty', () => {
    const first = createGroupsStore();
    first.setState({ groups: [group('a', 'text', ['title'])], draftValues: { a: 'Clip' } });
    first.getState().savePreset('Kept');
    const stored = JSON.parse(window.localStorage.getItem(GROUPS_STORAGE_KEY)!);
    expect(Object.keys(stored)).toEqual(['state', 'version']);
    expect(Object.keys(stored.state)).toEqual(['presets']);
    expect(stored.version).toBe(0);

    const restarted = createGroupsStore().getState();
    expect(restarted.presets.map((p) => p.name)).toEqual(['Kept']);
    expect([restarted.groups, restarted.draftValues, restarted.activePresetId]).toEqual([[], {}, null]);
  });

  it('a value typed key by key writes nothing to storage; a saved preset is written at once', () => {
    const typing = createGroupsStore();
    typing.setState({ groups: [group('a', 'text', ['title'])] });
    const writes = vi.spyOn(window.localStorage, 'setItem');
    try {
      for (const value of ['F', 'Fa', 'Fam', '']) typing.getState().setDraftValue('a', value);
      expect(writes).not.toHaveBeenCalled();
      typing.getState().setDraftValue('a', 'Family');
      expect(typing.getState().savePreset('Family')).toBe(true);
      expect(writes).toHaveBeenCalledTimes(1);
      expect(JSON.parse(window.localStorage.getItem(GROUPS_STORAGE_KEY)!).state.presets.at(-1).groups[0].value).toBe('Family');
    } finally {
      writes.mockRestore();
    }
  });

  it('stored text that is not a preset list leaves the list empty', () => {
    window.localStorage.setItem(GROUPS_STORAGE_KEY, '{"state":{"presets":"nope"},"version":0}');
    expect(createGroupsStore().getState().presets).toEqual([]);
    window.localStorage.setItem(GROUPS_STORAGE_KEY, '{not json');
    expect(createGroupsStore().getState().presets).toEqual([]);
  });
});
