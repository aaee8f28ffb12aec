// The console brings its own texts; the storefront only needs what shows before it loads.
export default {
  loading: "加载中…",
};
