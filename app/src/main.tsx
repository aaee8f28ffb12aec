import { createRoot } from "react-dom/client";
import "./index.css";

createRoot(document.getElementById("root")!).render(<p>云栈铺</p>);
