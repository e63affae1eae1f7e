// What the other features use of the groups: their store, the drag and drop rules the layout's
// drag context follows, and the views the layout places.
export { assignedFields, groupsStore, type PropertyGroup } from './groupsStore';
export { dragFromSource, dropOnTarget, type ActiveDrag } from './dragRules';
export { DragPreview } from './DragPreview';
export { GroupsPane } from './GroupsPane';
