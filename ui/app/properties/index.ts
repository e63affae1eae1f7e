// What the other features use of the properties: the pane the layout places.
export { PropertiesPane } from './PropertiesPane';
