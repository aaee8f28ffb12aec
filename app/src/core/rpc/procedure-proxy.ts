/**
 * `proxy.router.procedure` → `bindingFor("router.procedure")`, built once per
 * path so that a binding keeps its identity across renders. The types come
 * from the catalogue; the proxy itself knows no procedure names.
 */
export function procedureProxy<T>(bindingFor: (path: string) => object): T {
  const bindings = new Map<string, object>();
  const routers = new Map<string, object>();
  const routerProxy = (router: string) =>
    new Proxy(
      {},
      {
        get(_, procedure) {
          if (typeof procedure !== "string") return undefined;
          const path = `${router}.${procedure}`;
          let binding = bindings.get(path);
          if (!binding) {
            binding = bindingFor(path);
            bindings.set(path, binding);
          }
          return binding;
        },
      },
    );
  return new Proxy(
    {},
    {
      get(_, router) {
        if (typeof router !== "string") return undefined;
        let proxy = routers.get(router);
        if (!proxy) {
          proxy = routerProxy(router);
          routers.set(router, proxy);
        }
        return proxy;
      },
    },
  ) as T;
}
